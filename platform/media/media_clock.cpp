/*
 * Keeps one list of players for the process and ticks them in joining order in the media phase.
 * Join adds a player once; Leave removes it, even from inside a tick.
 */
#include "platform/media/media_clock.h"

#include <algorithm>

#include "platform/engine/runtime_hook.h"

namespace engine::media_detail {

namespace {

struct Clock {
  std::vector<Ticking*> players;
  bool ticking = false;
  RuntimeHook hook{Phase::Media, [this] { Tick(); }};

  void Tick() {
    ticking = true;
    // A player's events may start or stop others: those joining now first tick next frame.
    size_t n = players.size();
    for (size_t i = 0; i < n; ++i)
      if (players[i]) players[i]->MediaTick();
    ticking = false;
    std::erase(players, nullptr);
  }
};

Clock& TheClock() {
  static Clock c;
  return c;
}

}  // namespace

void Join(Ticking* p) {
  auto& c = TheClock();
  c.hook.Ensure();
  if (std::find(c.players.begin(), c.players.end(), p) == c.players.end()) c.players.push_back(p);
}

bool ClosingScene(const Component& c) {
  if (!c.enabled()) return false;
  // One inactive object up the parent chain is enough to mean the player was hidden.
  for (const GameObject* o = &c.gameObject(); o; o = o->parent())
    if (!o->activeSelf()) return false;
  return true;
}

void Leave(Ticking* p) {
  auto& c = TheClock();
  auto it = std::find(c.players.begin(), c.players.end(), p);
  if (it == c.players.end()) return;
  // Erasing during a tick would shift the next player into this slot and skip it, so the slot is
  // emptied and Tick drops it afterwards.
  if (c.ticking)
    *it = nullptr;
  else
    c.players.erase(it);
}

}  // namespace engine::media_detail
