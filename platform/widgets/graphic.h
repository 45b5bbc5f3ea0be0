#pragma once
// What the interface draws (texts, images), how groups of it fade (canvas groups), the canvases
// it sits on, the material of scene objects (the black and red spheres), and the two alphas that
// fades and scripts read and write: UI alpha and material alpha.
#include <algorithm>
#include <optional>
#include <string>

#include "platform/engine.h"

namespace engine {

class Tweens;

// A picture that images show. Pictures are loaded by the media kind; scenes refer to them by key.
class Sprite : public FileAsset {
 public:
  int width = 0;
  int height = 0;
};

// Something the interface draws: a colour (its alpha is the element's own alpha) and whether
// pointer raycasts can hit it.
class Graphic : public Component {
 public:
  ~Graphic() override;
  Color color() const { return color_; }
  void SetColor(Color c) { color_ = c; }
  float alpha() const { return color_.a; }
  bool raycastTarget = true;

  template <class T>
  static void BindGraphic(ClassBuilder<T>& c) {
    c.Field("color", &Graphic::color_).Field("raycastTarget", &Graphic::raycastTarget);
    c.Base("Graphic");
  }

 private:
  friend class Tweens;
  Color color_{};
  bool tweened_ = false;  // a tween may hold a pointer to this component
};

class Text : public Graphic {
 public:
  Text() { SetColor({0.196f, 0.196f, 0.196f, 1}); }  // dark grey, as engine users expect
  const std::string& text() const { return text_; }
  // Reports the `text` trace event when the value changes.
  void SetText(std::string value);
  int fontSize() const { return fontSize_; }
  void SetFontSize(int size) { fontSize_ = size; }
  static void Bind(ClassBuilder<Text>& c);

 private:
  friend class InputField;  // mirrors its text here without a second trace line
  std::string text_;
  int fontSize_ = 14;
};

class Image : public Graphic {
 public:
  Sprite* sprite() const { return sprite_; }
  void SetSprite(Sprite* s) { sprite_ = s; }
  // Between 0 and 1 (progress bars).
  float fillAmount() const;
  void SetFillAmount(float f);
  static void Bind(ClassBuilder<Image>& c);

 private:
  Sprite* sprite_ = nullptr;
  float fillAmount_ = 1;
};

// Fades, and switches off the interaction and raycasts of, everything below its object.
class CanvasGroup : public Component {
 public:
  ~CanvasGroup() override;
  float alpha() const { return alpha_; }
  void SetAlpha(float a) { alpha_ = std::clamp(a, 0.0f, 1.0f); }
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;
  static void Bind(ClassBuilder<CanvasGroup>& c);

 private:
  friend class Tweens;
  float alpha_ = 1;
  bool tweened_ = false;
};

// The root of an interface. Raycasts take canvases of higher sorting order as nearer.
class Canvas : public Component {
 public:
  enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };
  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  int sortingOrder = 0;
  // A root canvas's size in screen pixels (its lower-left corner at its position): its own,
  // except that a screen-space one left at the default size covers the screen, as engine users
  // expect of a screen overlay.
  Vector2 RootSize() const;
  static void Bind(ClassBuilder<Canvas>& c);
};

// The material of a scene object: its colour's alpha is the object's material alpha, and its
// draw order places it against the video spheres.
class Renderer : public Component {
 public:
  ~Renderer() override;
  Color color() const { return color_; }
  void SetColor(Color c) { color_ = c; }
  int renderQueue = 2000;
  std::string sortingLayerName = "Default";
  int sortingOrder = 0;
  static void Bind(ClassBuilder<Renderer>& c);

 private:
  friend class Tweens;
  Color color_{};
  bool tweened_ = false;
};

// UI alpha: the alpha of the object's CanvasGroup when it has one, else the colour alpha of its
// Graphic (1 when it has neither). Setting it changes nothing on an object with neither;
// setting a new value reports the `alpha` trace event.
float GetUiAlpha(const GameObject& o);
void SetUiAlpha(GameObject& o, float alpha);
bool HasUiAlpha(const GameObject& o);
// Material alpha: the colour alpha of the object's Renderer (1 without one).
float GetMaterialAlpha(const GameObject& o);
void SetMaterialAlpha(GameObject& o, float alpha);
// What a user sees as the object's alpha: UI alpha, else material alpha; none for an object
// with neither (the runner's "alpha" property).
std::optional<float> ObservedAlpha(const GameObject& o);

namespace detail {
// Reports the `alpha` trace event for an object, when a trace sink listens.
void TraceAlpha(const GameObject& o, float value);
// Whether a trace sink listens and the object's scene is open.
bool Traced(const GameObject& o);
}  // namespace detail

}  // namespace engine
