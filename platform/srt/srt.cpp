/*
 * Cuts the bytes into lines, gathers the lines between blank ones into a block, and turns each
 * block into one cue or one message. ParseSrt() does the cutting; Read() returns an empty string
 * when it filled the cue, else the reason, to which ParseSrt() adds the file and line. Lines are
 * views into the caller's bytes, which have to stay unchanged during the call; cues and messages
 * own their text.
 */
#include "platform/srt.h"

#include <cstdint>
#include <optional>

namespace engine {

namespace {

struct Line {
  std::string_view text;
  int number;
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Digits only, at most max of them; nullopt otherwise.
std::optional<int64_t> Digits(std::string_view s, size_t max) {
  // The length limit also keeps the sum from overflowing: the longest number asked for has 9
  // digits, which still fits the int of SrtCue::index.
  if (s.empty() || s.size() > max) return std::nullopt;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

// "HH:MM:SS,mmm" (a full stop is taken for the comma, as some tools write it).
std::optional<double> Time(std::string_view s) {
  size_t c1 = s.find(':');
  if (c1 == std::string_view::npos) return std::nullopt;
  size_t c2 = s.find(':', c1 + 1);
  if (c2 == std::string_view::npos) return std::nullopt;
  size_t sep = s.find_first_of(",.", c2 + 1);
  if (sep == std::string_view::npos) return std::nullopt;
  auto h = Digits(s.substr(0, c1), 6);
  auto m = Digits(s.substr(c1 + 1, c2 - c1 - 1), 2);
  auto sec = Digits(s.substr(c2 + 1, sep - c2 - 1), 2);
  std::string_view msText = s.substr(sep + 1);
  auto ms = Digits(msText, 3);
  if (!h || !m || !sec || !ms || *m > 59 || *sec > 59) return std::nullopt;
  // The scale follows the digits written, not the value: "00:01:02,05" gives 5 from two digits, so
  // one step makes it 50 and the result is 62.05.
  double fraction = static_cast<double>(*ms);
  for (size_t i = msText.size(); i < 3; ++i) fraction *= 10;  // ",5" is half a second
  return static_cast<double>(*h) * 3600 + static_cast<double>(*m) * 60 + static_cast<double>(*sec) + fraction / 1000;
}

std::string Read(const std::vector<Line>& block, SrtCue& cue) {
  auto index = Digits(Trim(block[0].text), 9);
  if (!index) return "expected a block number, got \"" + std::string(Trim(block[0].text)) + "\"";
  if (block.size() < 2) return "block " + std::to_string(*index) + " has no timing line";
  std::string_view timing = Trim(block[1].text);
  size_t arrow = timing.find("-->");
  if (arrow == std::string_view::npos)
    return "block " + std::to_string(*index) + ": expected \"start --> end\", got \"" + std::string(timing) + "\"";
  std::string_view endPart = Trim(timing.substr(arrow + 3));
  // Position hints may follow the end time ("X1:... Y1:..."): only the first word is the time.
  endPart = endPart.substr(0, endPart.find_first_of(" \t"));
  auto from = Time(Trim(timing.substr(0, arrow)));
  auto to = Time(endPart);
  if (!from || !to)
    return "block " + std::to_string(*index) + ": a time is not \"HH:MM:SS,mmm\" in \"" + std::string(timing) + "\"";
  if (*to < *from) return "block " + std::to_string(*index) + " ends before it starts";
  cue.index = static_cast<int>(*index);
  cue.from = *from;
  cue.to = *to;
  cue.text.clear();
  // A block of only two lines gives a cue with empty text. Text lines are not trimmed, so their
  // indentation is kept.
  for (size_t i = 2; i < block.size(); ++i) {
    if (i > 2) cue.text += '\n';
    cue.text += block[i].text;
  }
  return {};
}

}  // namespace

SrtResult ParseSrt(std::string_view bytes, std::string_view fileName) {
  SrtResult out;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::vector<Line> block;
  auto flush = [&] {
    if (block.empty()) return;
    SrtCue cue;
    if (auto e = Read(block, cue); e.empty())
      out.cues.push_back(std::move(cue));
    else
      out.messages.push_back(std::string(fileName) + ":" + std::to_string(block[0].number) + ": " + e);
    block.clear();
  };
  int number = 0;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(pos, end - pos);
    pos = end;
    // A CRLF passes both tests and counts as one ending; taken as two, it would put a blank line
    // after every line and break up the blocks.
    if (pos < bytes.size() && bytes[pos] == '\r') ++pos;
    if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
    ++number;
    // A line of spaces or tabs ends the block too. A blank line inside a caption therefore splits
    // it, and the rest is read as a new block that needs its own number.
    if (Trim(line).empty())
      flush();
    else
      block.push_back({line, number});
  }
  flush();
  return out;
}

}  // namespace engine
