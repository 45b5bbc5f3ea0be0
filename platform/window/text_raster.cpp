/*
 * Turns a UTF-8 text into one bitmap of 8-bit coverage. Render decodes the text, cuts it into
 * paragraphs at line feeds, has Impl shape each into positioned glyphs, gathers these into lines
 * and then draws the lines from top to bottom. The faces and shaping fonts are opened once and
 * reused by later calls. Their pixel size is shared state, so SetSize has to come before shaping
 * and before the line metrics are read.
 */
#include "platform/window/text_raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace engine::window {

namespace {

constexpr const char* kLatinFont = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
constexpr const char* kCjkFont = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr int kCjkSimplifiedChineseFace = 2;  // JP, KR, SC, TC, HK in Debian's collection
// Symbols and emoji the scenes use (a lock, arrows), in one colour; without it they are empty boxes.
constexpr const char* kSymbolFont = "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf";
// Fonts are indexed 0 Latin, 1 CJK, 2 symbols; FontFor tries them in that order.
constexpr int kFonts = 3;

// Serves line breaking only; which font draws a character is decided by the fonts' own character
// maps.
bool IsCjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FFFF);
}

// A shaped glyph: id is an index within its font, not a code point, and 0 is that font's box for a
// missing character.
struct Glyph {
  int font;
  unsigned id;
  int advance, dx, dy;  // pixels
  bool breakAfter;      // a line may end after this glyph
  bool space;
};

}  // namespace

// The lead byte gives the length and the top bits, each further byte six more: C3 A9 has length 2,
// starts as 3 and becomes 3 << 6 | 0x29 = U+00E9.
std::vector<char32_t> DecodeUtf8(std::string_view s) {
  std::vector<char32_t> out;
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = len > 0 && i + len <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      auto n = static_cast<unsigned char>(s[i + k]);
      if ((n & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (n & 0x3F);
    }
    // Only one byte is skipped, so a character right after a broken sequence survives: E4 BD 41
    // gives U+FFFD twice, then A.
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(c);
    i += len;
  }
  return out;
}

struct TextRaster::Impl {
  FT_Library lib = nullptr;
  FT_Face faces[kFonts] = {};
  hb_font_t* hb[kFonts] = {};
  int size = 0;

  Impl() {
    if (FT_Init_FreeType(&lib)) throw std::runtime_error("cannot start FreeType");
    const char* files[kFonts] = {kLatinFont, kCjkFont, kSymbolFont};
    int index[kFonts] = {0, kCjkSimplifiedChineseFace, 0};
    for (int f = 0; f < kFonts; ++f) {
      if (FT_New_Face(lib, files[f], index[f], &faces[f])) {
        faces[f] = nullptr;
        // The symbol font may be absent: its entries stay null, which SetSize, FontFor and the
        // destructor check for.
        if (f == 2) continue;
        throw std::runtime_error(std::string("cannot open the font ") + files[f] +
                                 " (apt-get install fonts-noto-core fonts-noto-cjk)");
      }
      hb[f] = hb_ft_font_create_referenced(faces[f]);
    }
  }
  ~Impl() {
    for (int f = 0; f < kFonts; ++f) {
      if (hb[f]) hb_font_destroy(hb[f]);
      if (faces[f]) FT_Done_Face(faces[f]);
    }
    if (lib) FT_Done_FreeType(lib);
  }

  // HarfBuzz keeps metrics derived from the face, so it is told of each change of size; otherwise
  // it would shape with the old advances.
  void SetSize(int px) {
    if (px == size) return;
    size = px;
    for (int f = 0; f < kFonts; ++f) {
      if (!faces[f]) continue;
      FT_Set_Pixel_Sizes(faces[f], 0, static_cast<FT_UInt>(px));
      hb_ft_font_changed(hb[f]);
    }
  }

  // A character that no font has also gives 0, where it shapes to glyph 0 and is counted by Render
  // as missing.
  int FontFor(char32_t c) const {
    if (c == ' ' || FT_Get_Char_Index(faces[0], c) != 0) return 0;
    if (FT_Get_Char_Index(faces[1], c) != 0) return 1;
    if (faces[2] && FT_Get_Char_Index(faces[2], c) != 0) return 2;
    return 0;
  }

  // Shapes one paragraph, run by run of the same font.
  std::vector<Glyph> Shape(const std::vector<char32_t>& cps) {
    std::vector<Glyph> out;
    size_t start = 0;
    while (start < cps.size()) {
      int font = FontFor(cps[start]);
      size_t end = start + 1;
      while (end < cps.size() && FontFor(cps[end]) == font) ++end;
      hb_buffer_t* buf = hb_buffer_create();
      // The whole paragraph is passed with the run marked inside it, so the shaper sees the
      // neighbouring text and clusters index cps directly.
      hb_buffer_add_utf32(buf, reinterpret_cast<const uint32_t*>(cps.data()), static_cast<int>(cps.size()),
                          static_cast<unsigned>(start), static_cast<int>(end - start));
      hb_buffer_guess_segment_properties(buf);
      hb_shape(hb[font], buf, nullptr, 0);
      unsigned n = 0;
      hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
      hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
      for (unsigned i = 0; i < n; ++i) {
        char32_t c = cps[info[i].cluster];
        // Only the last glyph of a cluster may end a line, which keeps a letter together with its
        // marks.
        bool lastOfCluster = i + 1 == n || info[i + 1].cluster != info[i].cluster;
        // Positions are in 1/64 pixel, so 640 becomes 10. A break is also allowed before a CJK
        // character, as after the b of a Latin "ab" followed by one.
        out.push_back({font, info[i].codepoint, static_cast<int>(pos[i].x_advance >> 6),
                       static_cast<int>(pos[i].x_offset >> 6), static_cast<int>(pos[i].y_offset >> 6),
                       lastOfCluster && (c == ' ' || IsCjk(c) || (info[i].cluster + 1 < cps.size() &&
                                                                  IsCjk(cps[info[i].cluster + 1]))),
                       c == ' '});
      }
      hb_buffer_destroy(buf);
      start = end;
    }
    return out;
  }
};

TextRaster::TextRaster() : impl_(std::make_unique<Impl>()) {}
TextRaster::~TextRaster() = default;

TextBitmap TextRaster::Render(std::string_view utf8, int pixelSize, int wrapWidth) {
  TextBitmap bm;
  pixelSize = std::clamp(pixelSize, 1, 512);
  impl_->SetSize(pixelSize);
  auto cps = DecodeUtf8(utf8);

  // Paragraphs at line feeds, then greedy lines within the width.
  std::vector<std::vector<Glyph>> lines;
  size_t p = 0;
  // The <= gives an empty text, or one ending in a line feed, a last empty line: "a\n" has two. So
  // lines is never empty when the widest one is looked up below.
  while (p <= cps.size()) {
    size_t q = p;
    while (q < cps.size() && cps[q] != '\n') ++q;
    std::vector<char32_t> para(cps.begin() + static_cast<long>(p), cps.begin() + static_cast<long>(q));
    if (!para.empty() && para.back() == '\r') para.pop_back();
    std::vector<Glyph> gs = impl_->Shape(para);
    size_t lineStart = 0;
    while (true) {
      int width = 0;
      size_t lastBreak = std::string::npos, i = lineStart;
      for (; i < gs.size(); ++i) {
        // With advances of 10 and a width of 35, "ab cd" reaches 30 after the space; c would make
        // 40, so the line ends at the space. A space may overhang, being trimmed afterwards, and a
        // word with no break before it runs past the width.
        if (wrapWidth > 0 && width + gs[i].advance > wrapWidth && !gs[i].space && lastBreak != std::string::npos) break;
        width += gs[i].advance;
        if (gs[i].breakAfter) lastBreak = i;
      }
      // lastBreak lies at or after lineStart, so each turn takes at least one glyph and the loop
      // ends.
      size_t end = i == gs.size() ? gs.size() : lastBreak + 1;
      std::vector<Glyph> line(gs.begin() + static_cast<long>(lineStart), gs.begin() + static_cast<long>(end));
      while (!line.empty() && line.back().space) line.pop_back();
      lines.push_back(std::move(line));
      lineStart = end;
      while (lineStart < gs.size() && gs[lineStart].space) ++lineStart;
      if (lineStart >= gs.size()) break;
    }
    p = q + 1;
  }

  FT_Face latin = impl_->faces[0];
  int ascent = static_cast<int>(latin->size->metrics.ascender >> 6);
  int lineHeight = static_cast<int>(latin->size->metrics.height >> 6);
  std::vector<int> widths;
  for (auto& l : lines) {
    int w = 0;
    for (auto& g : l) w += g.advance;
    widths.push_back(w);
  }
  // A scene's text may be of any length: what lies past the largest bitmap is cut, not drawn into
  // an allocation of gigabytes.
  constexpr int kMaxSide = 8192;
  bm.lines = static_cast<int>(lines.size());
  // Two spare pixels leave one on each side of the widest line: a width of 100 gives 102, and its
  // pen starts at 1.
  bm.width = std::clamp(*std::max_element(widths.begin(), widths.end()) + 2, 1, kMaxSide);
  bm.height = std::clamp(lineHeight * bm.lines, 1, kMaxSide);
  bm.coverage.assign(static_cast<size_t>(bm.width) * bm.height, 0);
  for (size_t li = 0; li < lines.size(); ++li) {
    int penX = (bm.width - widths[li]) / 2;
    int baseline = static_cast<int>(li) * lineHeight + ascent;
    // A line below the bitmap is still walked, so that its missing characters are counted.
    bool rowInside = baseline - lineHeight < bm.height;
    for (auto& g : lines[li]) {
      FT_Face face = impl_->faces[g.font];
      // Glyphs wholly outside the bitmap are not rendered (a glyph reaches past its advance by
      // at most about its size).
      bool inside = rowInside && penX + g.advance + pixelSize > 0 && penX - pixelSize < bm.width;
      if (inside && FT_Load_Glyph(face, g.id, FT_LOAD_RENDER) == 0) {
        const FT_Bitmap& b = face->glyph->bitmap;
        int x0 = penX + g.dx + face->glyph->bitmap_left;
        // FreeType measures bitmap_top and the offset upwards from the baseline, while rows here
        // run down.
        int y0 = baseline - g.dy - face->glyph->bitmap_top;
        for (unsigned r = 0; r < b.rows; ++r) {
          int y = y0 + static_cast<int>(r);
          if (y < 0 || y >= bm.height) continue;
          for (unsigned c = 0; c < b.width; ++c) {
            int x = x0 + static_cast<int>(c);
            if (x < 0 || x >= bm.width) continue;
            uint8_t v = b.buffer[r * static_cast<unsigned>(b.pitch) + c];
            uint8_t& dst = bm.coverage[static_cast<size_t>(y) * bm.width + x];
            // The maximum keeps overlapping glyphs from erasing each other's edges.
            dst = std::max(dst, v);
          }
        }
      }
      if (g.id == 0 && !g.space) ++bm.missing;
      penX += g.advance;
    }
  }
  return bm;
}

}  // namespace engine::window
