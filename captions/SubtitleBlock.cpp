#include "captions/SubtitleBlock.h"

#include "platform/srt.h"

std::vector<SubtitleBlock> SubtitleBlock::ParseFile(const engine::TextAsset* file) {
  std::vector<SubtitleBlock> out;
  if (!file) return out;
  engine::SrtResult r = engine::ParseSrt(file->text, file->key.empty() ? "caption file" : file->key);
  for (auto& m : r.messages) engine::Debug::LogError(m);
  out.reserve(r.cues.size());
  for (auto& c : r.cues) out.push_back({c.index, c.to - c.from, c.from, c.to, std::move(c.text)});
  return out;
}

engine::Routine RunSubtitleDisplay(std::vector<SubtitleBlock> blocks, std::vector<SubtitleTiming> timing,
                                   SubtitleClock clock, engine::Ref<engine::Text> text) {
  if (!text) co_return;
  text->gameObject().SetActive(true);
  text->SetText("");
  const size_t n = blocks.size();
  if (n == 0 || timing.size() != n) co_return;
  size_t next = 0, ending = 0;
  // The end test may be met before the block is due when the clock starts late: then it blanks
  // a line that is already blank, as the polling would.
  auto endMet = [&](double now) { return ending >= n || now >= timing[ending].to; };
  // A caption of media that is gone would stay on the line for good.
  auto mediaGone = [&] {
    text->SetText(" ");
    text->gameObject().SetActive(false);
  };
  // The clock's time, or nothing once the line or the media has gone.
  auto readClock = [&]() -> std::optional<double> {
    if (!text) return std::nullopt;
    auto now = clock();
    if (!now) mediaGone();
    return now;
  };
  for (;;) {
    const std::optional<double> now = readClock();
    if (!now) co_return;
    if (endMet(*now)) {
      text->SetText(" ");
      if (ending < n) ++ending;
    }
    if (next < n && *now >= timing[next].from) {
      text->SetText(" ");
      co_await engine::WaitSeconds(0.1);
      if (!text) co_return;
      text->SetText(blocks[next].Text);
      ++next;
    }
    bool last = next == n;
    co_await engine::WaitSeconds(0.15);
    if (last) break;
  }
  for (;;) {
    const std::optional<double> now = readClock();
    if (!now) co_return;
    if (endMet(*now)) {
      co_await engine::WaitSeconds(0.2);
      if (!text) co_return;
      text->SetText(" ");
      text->gameObject().SetActive(false);
      co_await engine::WaitSeconds(0.15);
      co_await engine::WaitNextFrame{};
      co_return;
    }
    co_await engine::WaitSeconds(0.15);
  }
}
