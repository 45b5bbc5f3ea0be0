#pragma once
// The readable transcript of a run on standard output: simulated time, then what changed for the
// user, one line each ("[  3.033] panel shown /Canvas/Splash"). Long work shows as the app shows
// it: one line updated in place on a terminal, a line per tenth of the work otherwise.
//
// Long work is what "progress" events report. While some is under way, the texts that change
// (the percentage, megabytes and remaining time the app shows, every frame) join its line
// instead of a line each; values that change after its last line are printed when it ends. A
// progress line is written at the end of its frame, so it shows the texts of that frame. The work
// ends with its fraction reaching 1, with a "request" event of the same kind and target, or with
// a scene change. An event of a portrait panel that its landscape twin repeats in the same frame
// is one line ("panel shown /Canvas/X and its landscape twin").
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/event_log.h"

namespace ward360::app {

class Transcript {
 public:
  Transcript(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}
  void Write(const Event& e);
  // Ends a progress line left open on a terminal.
  void Finish();
  // The closing line of a run: its outcome, at simulated time t.
  void End(double t, const std::string& outcome);

 private:
  struct HeldText {
    std::string path, value;
    double t = 0;
    bool shown = false;  // on a progress line since it last changed
  };
  struct PendingLine {
    std::string key;
    Event event;
    double fraction = 0;
  };
  void Line(const std::string& text);
  void Progress(const Event& e);
  void EmitPending();
  void Close(const std::string& key);
  void FlushHeld();
  void FlushTwin();
  std::FILE* out_;
  bool terminal_;
  bool lineOpen_ = false;            // a progress line waits for more on a terminal
  std::map<std::string, int> open_;  // work under way: its last tenth printed (-1: none)
  std::vector<HeldText> held_;
  std::vector<PendingLine> pending_;  // progress lines of the current frame
  std::optional<Event> twinWait_;     // a portrait event whose landscape twin may follow
};

// What one event says to a person, without the time; "" for events the transcript leaves out.
std::string DescribeEvent(const Event& e);
// "[  3.033]"
std::string TimeStamp(double t);

}  // namespace ward360::app
