/*
 * Binds the drawn components to their scene fields and operations, and reads and writes an
 * object's alpha wherever it is kept. The alpha functions pick the component that holds the value,
 * and the setters clamp it and send a trace only when it changes. Components touched by a tween
 * tell Tweens when they are destroyed, so that no tween goes on using them.
 */
#include "platform/widgets/graphic.h"

#include <algorithm>

#include "platform/device/screen.h"
#include "platform/tween.h"

namespace engine {

namespace detail {

// The order matters: the current runtime is asked for only once it is known to exist.
bool Traced(const GameObject& o) { return Runtime::Exists() && Runtime::Current().tracing() && o.scene().isOpen(); }

void TraceAlpha(const GameObject& o, float value) {
  if (Traced(o)) Runtime::Current().Trace("alpha", {{"path", o.path()}, {"value", value}});
}

}  // namespace detail

// ---- Graphic, Text, Image ----

Graphic::~Graphic() {
  // Runs while the component's memory is still valid; the flag spares untouched graphics the call.
  if (tweened_) Tweens::ForgetComponent(static_cast<const Component*>(this));
}

void Text::SetText(std::string value) {
  // Setting the same text again sends no trace.
  if (value == text_) return;
  text_ = std::move(value);
  if (detail::Traced(gameObject())) Runtime::Current().Trace("text", {{"path", gameObject().path()}, {"value", text_}});
}

void Text::Bind(ClassBuilder<Text>& c) {
  BindGraphic(c);
  c.Field("text", &Text::text_).Field("fontSize", &Text::fontSize_);
  c.Operation("SetText", &Text::SetText).Operation("SetFontSize", &Text::SetFontSize);
}
ENGINE_REGISTER_COMPONENT(Text, "Text")

float Image::fillAmount() const { return std::clamp(fillAmount_, 0.0f, 1.0f); }
void Image::SetFillAmount(float f) { fillAmount_ = std::clamp(f, 0.0f, 1.0f); }

void Image::Bind(ClassBuilder<Image>& c) {
  BindGraphic(c);
  // The field is bound straight to the member and so bypasses SetFillAmount; the getter clamps for
  // that reason, and a scene value of 1.5 reads as 1.
  c.Field("sprite", &Image::sprite_).Field("fillAmount", &Image::fillAmount_);
  c.Operation("SetFillAmount", &Image::SetFillAmount);
}
ENGINE_REGISTER_COMPONENT(Image, "Image")

// ---- CanvasGroup, Canvas, Renderer ----

CanvasGroup::~CanvasGroup() {
  if (tweened_) Tweens::ForgetComponent(static_cast<const Component*>(this));
}

Vector2 Canvas::RootSize() const {
  // Both sides must equal the default to take the screen's size; changing just one keeps the
  // canvas's own size.
  Vector2 s = transform().sizeDelta;
  if (renderMode != RenderMode::WorldSpace && s.x == Transform::kDefaultSizeDelta.x &&
      s.y == Transform::kDefaultSizeDelta.y)
    return {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
  return s;
}

void CanvasGroup::Bind(ClassBuilder<CanvasGroup>& c) {
  c.Field("alpha", &CanvasGroup::alpha_).Field("interactable", &CanvasGroup::interactable);
  c.Field("blocksRaycasts", &CanvasGroup::blocksRaycasts).Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
  c.Operation("SetAlpha", &CanvasGroup::SetAlpha);
}
ENGINE_REGISTER_COMPONENT(CanvasGroup, "CanvasGroup")

void Canvas::Bind(ClassBuilder<Canvas>& c) {
  // Only names are passed, so they must stand in the order of the enumerators.
  RegisterEnum<RenderMode>("Canvas.RenderMode", {"ScreenSpaceOverlay", "ScreenSpaceCamera", "WorldSpace"});
  c.Field("renderMode", &Canvas::renderMode).Field("sortingOrder", &Canvas::sortingOrder);
}
ENGINE_REGISTER_COMPONENT(Canvas, "Canvas")

Renderer::~Renderer() {
  if (tweened_) Tweens::ForgetComponent(static_cast<const Component*>(this));
}

void Renderer::Bind(ClassBuilder<Renderer>& c) {
  c.Field("color", &Renderer::color_).Field("renderQueue", &Renderer::renderQueue);
  c.Field("sortingLayerName", &Renderer::sortingLayerName).Field("sortingOrder", &Renderer::sortingOrder);
}
ENGINE_REGISTER_COMPONENT(Renderer, "Renderer")

// ---- the two alphas ----

bool HasUiAlpha(const GameObject& o) { return o.GetComponent<CanvasGroup>() || o.GetComponent<Graphic>(); }

// The group is asked before the graphic, in the same order as in SetUiAlpha, so a fade reads back
// the value it wrote.
float GetUiAlpha(const GameObject& o) {
  if (auto* g = o.GetComponent<CanvasGroup>()) return g->alpha();
  if (auto* g = o.GetComponent<Graphic>()) return g->alpha();
  return 1;
}

void SetUiAlpha(GameObject& o, float alpha) {
  // Clamped before the comparison, so setting 1.5 on an opaque object counts as no change.
  alpha = std::clamp(alpha, 0.0f, 1.0f);
  float before;
  if (auto* g = o.GetComponent<CanvasGroup>()) {
    before = g->alpha();
    g->SetAlpha(alpha);
  } else if (auto* gr = o.GetComponent<Graphic>()) {
    // The whole colour is copied and put back, which keeps red, green and blue as they were.
    Color c = gr->color();
    before = c.a;
    c.a = alpha;
    gr->SetColor(c);
  } else {
    return;
  }
  if (before != alpha) detail::TraceAlpha(o, alpha);
}

float GetMaterialAlpha(const GameObject& o) {
  auto* r = o.GetComponent<Renderer>();
  return r ? r->color().a : 1;
}

void SetMaterialAlpha(GameObject& o, float alpha) {
  auto* r = o.GetComponent<Renderer>();
  if (!r) return;
  alpha = std::clamp(alpha, 0.0f, 1.0f);
  Color c = r->color();
  if (c.a == alpha) return;
  c.a = alpha;
  r->SetColor(c);
  detail::TraceAlpha(o, alpha);
}

// Presence is checked first, because the getters answer 1 for a missing component, which would
// look like an opaque object.
std::optional<float> ObservedAlpha(const GameObject& o) {
  if (HasUiAlpha(o)) return GetUiAlpha(o);
  if (o.GetComponent<Renderer>()) return GetMaterialAlpha(o);
  return std::nullopt;
}

}  // namespace engine
