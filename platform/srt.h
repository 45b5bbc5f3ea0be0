#pragma once
// The SubRip caption reader: turns the bytes of a caption file into its timed blocks, in file
// order. A UTF-8 byte-order mark is skipped; lines may end in CRLF, LF or CR; the final blank
// line may be missing; a block's text may span several lines (joined with "\n"). A block that
// cannot be read (no number, no timing line, a time that is no time, an end before the start) is
// left out with a message "FILE:LINE: what", LINE being the block's first line; the rest of the
// file is still read. Nothing here throws on any input.
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct SrtCue {
  int index = 0;    // the block's number as written
  double from = 0;  // seconds from the start of the media
  double to = 0;
  std::string text;
};

struct SrtResult {
  std::vector<SrtCue> cues;
  std::vector<std::string> messages;  // one per block left out
};

SrtResult ParseSrt(std::string_view bytes, std::string_view fileName);

}  // namespace engine
