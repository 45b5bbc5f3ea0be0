/*
 * Converts the position of a content object inside its view to a scroll fraction from 0 to 1 and
 * back, and moves the content when dragged. The fraction is not stored: the getters derive it from
 * anchoredPosition, which the setters and OnDrag write. Each axis works alone, and its range is
 * taken from the current sizes on every call.
 */
#include <algorithm>

#include "platform/widgets/selectable.h"

namespace engine {

namespace {

// The content's centre, relative to the view's centre, runs from +half (normalized 0: left or
// bottom edge showing) to -half (normalized 1) where half is (content - view) / 2.
float HalfRange(float content, float view) { return (content - view) * 0.5f; }

// With content 300 and view 100, half is 100: position 100 gives 0, 0 gives 0.5 and -50 gives
// 0.75. Testing half first also avoids a division by zero.
float Normalized(float pos, float half, float whenFits) {
  if (half <= 0) return whenFits;
  return std::clamp((1 - pos / half) * 0.5f, 0.0f, 1.0f);
}

// The inverse of Normalized: with half 100, 0.75 gives -50.
float PositionOf(float normalized, float half) {
  if (half <= 0) return 0;
  return half * (1 - 2 * std::clamp(normalized, 0.0f, 1.0f));
}

}  // namespace

Vector2 ScrollRect::ViewSize() const {
  const GameObject& v = viewport ? *viewport : gameObject();
  return v.transform().sizeDelta;
}

Vector2 ScrollRect::ContentSize() const {
  if (!content) return {};
  auto& t = content->transform();
  // Scale counts: content 200 wide at scale 2 in a view of 300 has a half range of 50.
  return {t.sizeDelta.x * t.localScale.x, t.sizeDelta.y * t.localScale.y};
}

float ScrollRect::horizontalNormalizedPosition() const {
  if (!content) return 0;
  return Normalized(content->transform().anchoredPosition.x, HalfRange(ContentSize().x, ViewSize().x), 0);
}

float ScrollRect::verticalNormalizedPosition() const {
  if (!content) return 1;
  return Normalized(content->transform().anchoredPosition.y, HalfRange(ContentSize().y, ViewSize().y), 1);
}

void ScrollRect::SetHorizontalNormalizedPosition(float p) {
  float half = HalfRange(ContentSize().x, ViewSize().x);
  if (content && half > 0) content->transform().anchoredPosition.x = PositionOf(p, half);
}

void ScrollRect::SetVerticalNormalizedPosition(float p) {
  float half = HalfRange(ContentSize().y, ViewSize().y);
  if (content && half > 0) content->transform().anchoredPosition.y = PositionOf(p, half);
}

void ScrollRect::SetNormalizedPosition(Vector2 p) {
  SetHorizontalNormalizedPosition(p.x);
  SetVerticalNormalizedPosition(p.y);
}

void ScrollRect::OnDrag(PointerEventData& e) {
  if (!content || e.button != 0) return;
  Vector2& pos = content->transform().anchoredPosition;
  Vector2 c = ContentSize(), v = ViewSize();
  // The horizontal and vertical flags hold back dragging only, not the setters. std::clamp needs
  // its low bound no higher than its high one, which half > 0 ensures.
  if (float half = HalfRange(c.x, v.x); horizontal && half > 0) pos.x = std::clamp(pos.x + e.delta.x, -half, half);
  if (float half = HalfRange(c.y, v.y); vertical && half > 0) pos.y = std::clamp(pos.y + e.delta.y, -half, half);
}

void ScrollRect::Bind(ClassBuilder<ScrollRect>& c) {
  c.Field("content", &ScrollRect::content).Field("viewport", &ScrollRect::viewport);
  c.Field("horizontal", &ScrollRect::horizontal).Field("vertical", &ScrollRect::vertical);
  c.Operation("SetHorizontalNormalizedPosition", &ScrollRect::SetHorizontalNormalizedPosition);
  c.Operation("SetVerticalNormalizedPosition", &ScrollRect::SetVerticalNormalizedPosition);
}
ENGINE_REGISTER_COMPONENT(ScrollRect, "ScrollRect")

}  // namespace engine
