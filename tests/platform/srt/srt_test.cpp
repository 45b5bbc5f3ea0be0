/*
 * Feeds subtitle text to ParseSrt and compares the cues and messages that come back. A table pairs
 * input bytes with the expected result, and one loop runs every row through the same checks. The
 * rows show the parser's main rule: a malformed block is dropped with a message naming the file
 * and line, and good blocks around it are kept. A second test cuts a good file at each length and
 * feeds in raw bytes, where the parser has to return rather than fail.
 */
#include "platform/srt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An expected cue, with its times in seconds.
struct Cue {
  int index;
  double from, to;
  std::string text;
};

// One row of the table. Cues and messages are both compared in order and in full, so an extra
// message fails a row as surely as a lost cue.
struct Case {
  const char* name;
  std::string bytes;
  std::vector<Cue> cues;
  std::vector<std::string> messages;
};

TEST(Srt, WellFormedAndMalformedFiles) {
  const std::vector<Case> cases = {
      {"LF with a final blank line", "1\n00:00:01,000 --> 00:00:03,000\nHello\n\n", {{1, 1, 3, "Hello"}}, {}},
      {"CRLF, a byte-order mark, no final blank line",
       "\xEF\xBB\xBF"
       "1\r\n00:00:01,000 --> 00:00:03,500\r\nHola\r\n\r\n2\r\n00:00:04,000 --> 00:00:06,000\r\nAdiós",
       {{1, 1, 3.5, "Hola"}, {2, 4, 6, "Adiós"}},
       {}},
      {"several text lines, hours and short milliseconds",
       "7\n01:02:03,5 --> 01:02:04,25\nline one\nline two\n",
       {{7, 3723.5, 3724.25, "line one\nline two"}},
       {}},
      {"blocks out of order stay in file order, several blank lines between",
       "2\n00:00:04,000 --> 00:00:05,000\nsecond\n\n\n\n1\n00:00:01,000 --> 00:00:02,000\nfirst\n",
       {{2, 4, 5, "second"}, {1, 1, 2, "first"}},
       {}},
      {"old Mac line ends and position hints",
       "1\r00:00:01.000 --> 00:00:02.000 X1:10 Y1:20\rtext\r",
       {{1, 1, 2, "text"}},
       {}},
      {"a block without text", "1\n00:00:01,000 --> 00:00:02,000\n\n", {{1, 1, 2, ""}}, {}},
      {"empty and blank files", "\xEF\xBB\xBF \n\n\t\n", {}, {}},
      {"a malformed block between good ones is skipped, naming its line",
       "1\n00:00:01,000 --> 00:00:02,000\na\n\nx\n00:00:03,000 --> 00:00:04,000\nb\n\n3\n00:00:05,000 --> "
       "00:00:06,000\nc\n",
       {{1, 1, 2, "a"}, {3, 5, 6, "c"}},
       {"en.srt:5: expected a block number, got \"x\""}},
      {"no timing line",
       "1\n\n2\n00:00:01,000 --> 00:00:02,000\nok\n",
       {{2, 1, 2, "ok"}},
       {"en.srt:1: block 1 has no timing line"}},
      {"a timing line without an arrow",
       "1\nHello there\n",
       {},
       {"en.srt:1: block 1: expected \"start --> end\", got \"Hello there\""}},
      {"times that are no times",
       "1\n00:61:00,000 --> 00:62:00,000\na\n\n2\n00:00:01,0000 --> 00:00:02,000\nb\n\n3\n1:2 --> 3:4\nc\n\n"
       "4\n--> 00:00:01,000\nd\n",
       {},
       {"en.srt:1: block 1: a time is not \"HH:MM:SS,mmm\" in \"00:61:00,000 --> 00:62:00,000\"",
        "en.srt:5: block 2: a time is not \"HH:MM:SS,mmm\" in \"00:00:01,0000 --> 00:00:02,000\"",
        "en.srt:9: block 3: a time is not \"HH:MM:SS,mmm\" in \"1:2 --> 3:4\"",
        "en.srt:13: block 4: a time is not \"HH:MM:SS,mmm\" in \"--> 00:00:01,000\""}},
      {"an end before the start",
       "1\n00:00:05,000 --> 00:00:04,000\nback\n",
       {},
       {"en.srt:1: block 1 ends before it starts"}},
      {"a number too long for an int",
       "12345678901\n00:00:01,000 --> 00:00:02,000\nx\n",
       {},
       {"en.srt:1: expected a block number, got \"12345678901\""}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::SrtResult r = engine::ParseSrt(c.bytes, "en.srt");
    // Stops the test on a wrong count, because the loop below indexes both lists.
    ASSERT_EQ(r.cues.size(), c.cues.size());
    for (size_t i = 0; i < c.cues.size(); ++i) {
      EXPECT_EQ(r.cues[i].index, c.cues[i].index);
      EXPECT_DOUBLE_EQ(r.cues[i].from, c.cues[i].from);
      EXPECT_DOUBLE_EQ(r.cues[i].to, c.cues[i].to);
      EXPECT_EQ(r.cues[i].text, c.cues[i].text);
    }
    EXPECT_EQ(r.messages, c.messages);
  }
}

// Any bytes at all give a result: truncations of a good file and bytes that are not text.
TEST(Srt, NeverFailsOnTruncatedOrBinaryInput) {
  // CRLF line ends let some cuts fall between the two characters of a line end, besides those
  // inside numbers and arrows.
  std::string good = "1\r\n00:00:01,000 --> 00:00:03,000\r\nHello\r\n\r\n2\r\n00:00:04,000 --> 00:00:06,000\r\nBye\r\n";
  // Runs from the empty text to the whole file. The results are ignored; what counts is that each
  // call returns.
  for (size_t n = 0; n <= good.size(); ++n) (void)engine::ParseSrt(good.substr(0, n), "cut.srt");
  std::string binary;
  // 37 is odd, so i * 37 runs through all 256 byte values in 256 steps; 512 steps give each value
  // twice, zero bytes and line ends included.
  for (int i = 0; i < 512; ++i) binary += static_cast<char>((i * 37) & 0xFF);
  auto r = engine::ParseSrt(binary, "bin.srt");
  EXPECT_TRUE(r.cues.empty());
}

}  // namespace
