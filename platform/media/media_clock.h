#pragma once
// Internal to media: the players that advance in the media phase of each frame. Players join
// while active and enabled, so the list empties with the scenes of a runtime.
#include <vector>

#include "platform/engine/object.h"

namespace engine::media_detail {

class Ticking {
 public:
  virtual ~Ticking() = default;
  virtual void MediaTick() = 0;
};

void Join(Ticking* p);
void Leave(Ticking* p);

// Disabled because its scene closes (nothing hid it or turned it off): a player then stops
// without a report, since the runtime, and its trace sink, may be going away.
bool ClosingScene(const Component& c);

}  // namespace engine::media_detail
