#pragma once
// One timed caption of a SubRip file, and the display that both caption drivers run: it writes
// each block's text into a caption line at its start and blanks it at its end, by polling a clock
// (a video's frame, an audio source's time). A display keeps all its timing in its own frame, so
// two displays never share state.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/media.h"
#include "platform/widgets.h"

struct SubtitleBlock {
  int Index = 0;
  double Length = 0;  // seconds
  double From = 0;    // seconds from the start of the media
  double To = 0;
  std::string Text;

  // The blocks of a caption file in file order; blocks that cannot be read are left out, each
  // with an error on the engine log naming the file and line. None for a missing file.
  static std::vector<SubtitleBlock> ParseFile(const engine::TextAsset* file);
};

// What a display compares with the clock: the start and end of each block in the clock's unit.
struct SubtitleTiming {
  double from = 0, to = 0;
};

// A display's clock in its unit; none once what it reads (a player, a source) has gone.
using SubtitleClock = std::function<std::optional<double>()>;

// The display routine. clock() is read at every pass; text is the caption line's text element.
// Stops where it is when its owner stops it (the line is left as it was). Ends when the line goes,
// and when the clock's media goes, taking the caption off the line.
engine::Routine RunSubtitleDisplay(std::vector<SubtitleBlock> blocks, std::vector<SubtitleTiming> timing,
                                   SubtitleClock clock, engine::Ref<engine::Text> text);

// Stops a display when the routine that holds it ends, however it ends (stopped or finished).
// The driver that runs the display may have gone first.
struct SubtitleDisplayGuard {
  engine::Ref<engine::Component> owner;
  engine::RoutineHandle display;
  SubtitleDisplayGuard(engine::Component* o, engine::RoutineHandle h) : owner(o), display(std::move(h)) {}
  SubtitleDisplayGuard(const SubtitleDisplayGuard&) = delete;
  SubtitleDisplayGuard& operator=(const SubtitleDisplayGuard&) = delete;
  ~SubtitleDisplayGuard() {
    if (owner && !owner->destroyed() && display.IsRunning()) owner->StopCoroutine(display);
  }
};
