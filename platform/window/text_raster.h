#pragma once
// Texts as coverage bitmaps: FreeType glyphs shaped by HarfBuzz, Latin and Cyrillic from Noto
// Sans and Chinese, Japanese and Korean from Noto Sans CJK (Debian's fonts). Lines break at
// spaces and between CJK characters to fit a width, and each line is centred.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine::window {

struct TextBitmap {
  int width = 0, height = 0;
  int lines = 0;
  int missing = 0;  // characters no font has (drawn as empty boxes)
  std::vector<uint8_t> coverage;  // width * height, top row first
};

class TextRaster {
 public:
  // Throws std::runtime_error naming a font file that cannot be opened.
  TextRaster();
  ~TextRaster();
  TextRaster(const TextRaster&) = delete;
  TextRaster& operator=(const TextRaster&) = delete;

  // wrapWidth <= 0: lines break only at line feeds.
  TextBitmap Render(std::string_view utf8, int pixelSize, int wrapWidth);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Code points of UTF-8 text; a byte that starts no valid sequence reads as U+FFFD.
std::vector<char32_t> DecodeUtf8(std::string_view s);

}  // namespace engine::window
