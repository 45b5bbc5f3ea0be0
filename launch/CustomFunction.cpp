#include "launch/CustomFunction.h"

#include "platform/tween.h"

void CustomFunction::GoArraySetActive(const std::vector<engine::GameObject*>& goArr, bool flag) {
  for (auto* go : goArr)
    if (go) go->SetActive(flag);
}

bool CustomFunction::IsGoArrayActiveSelf(const std::vector<engine::GameObject*>& goArr) {
  for (auto* go : goArr)
    if (!go || !go->activeSelf()) return false;
  return true;
}

void CustomFunction::DoUIAlphaAnimation(engine::GameObject* uigo, float uialpha, float uiti) {
  if (!uigo) return;
  // Copy: a tween of duration 0 runs completion code at once, which may change the children.
  std::vector<engine::GameObject*> children;
  for (auto& c : uigo->children()) children.push_back(c.get());
  for (auto* c : children) engine::Tweens::UiAlpha(*c, uialpha, uiti);
}
