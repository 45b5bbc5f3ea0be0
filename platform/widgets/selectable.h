#pragma once
// Controls a user works: buttons, toggles (alone or in groups), dropdowns, and the scroll view,
// with the user paths the headless runner drives them by (tap, toggle, choose).
#include <string>
#include <vector>

#include "platform/widgets/event_system.h"
#include "platform/widgets/graphic.h"

namespace engine {

// A control that can be worked. It takes no click while not active in the hierarchy, not
// interactable, or under a CanvasGroup that is not interactable.
class Selectable : public Component,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public IPointerDownHandler,
                   public IPointerUpHandler {
 public:
  enum class State { Normal, Highlighted, Pressed, Disabled };
  bool interactable = true;
  Graphic* targetGraphic = nullptr;
  void SetInteractable(bool on) { interactable = on; }
  // Interactable itself and under no CanvasGroup that is not.
  bool IsInteractable() const;
  // Active and enabled, and interactable: it takes pointer events.
  bool IsUsable() const { return isActiveAndEnabled() && IsInteractable(); }
  State currentState() const;
  bool isPointerInside() const { return pointerInside_; }
  bool isPointerDown() const { return pointerDown_; }

  void OnPointerEnter(PointerEventData&) override { pointerInside_ = true; }
  void OnPointerExit(PointerEventData&) override { pointerInside_ = false; }
  void OnPointerDown(PointerEventData&) override;
  void OnPointerUp(PointerEventData&) override { pointerDown_ = false; }
  void OnDisable() override { pointerInside_ = pointerDown_ = false; }

  template <class T>
  static void BindSelectable(ClassBuilder<T>& c) {
    c.Field("interactable", &Selectable::interactable).Field("targetGraphic", &Selectable::targetGraphic);
    c.Operation("SetInteractable", &Selectable::SetInteractable);
    c.Base("Selectable");
  }

 private:
  bool pointerInside_ = false, pointerDown_ = false;
};

class Button : public Selectable, public IPointerClickHandler {
 public:
  SceneEvent<> onClick;
  void OnPointerClick(PointerEventData& e) override;
  // What a click does, without the checks of a pointer.
  void Press() { onClick.Invoke(); }
  static void Bind(ClassBuilder<Button>& c);
};

class Toggle;

// Keeps at most one of its toggles on; with allowSwitchOff off, the last one on cannot be
// switched off.
class ToggleGroup : public Component {
 public:
  ~ToggleGroup() override;
  bool allowSwitchOff = false;
  bool AnyTogglesOn() const;
  std::vector<Toggle*> ActiveToggles() const;
  void SetAllTogglesOff();
  void SetAllTogglesOffWithoutNotify();
  static void Bind(ClassBuilder<ToggleGroup>& c);

 private:
  friend class Toggle;
  void Register(Toggle& t);
  void Unregister(Toggle& t);
  void NotifyToggleOn(Toggle& on, bool sendCallback);
  void SwitchAllOff(bool sendCallback);
  std::vector<Toggle*> toggles_;  // enabled members
};

class Toggle : public Selectable, public IPointerClickHandler {
 public:
  ~Toggle() override;
  bool isOn() const { return isOn_; }
  // Fires onValueChanged when the value changes; a group may switch its other toggles off
  // first, or keep this one on.
  void SetIsOn(bool on) { Set(on, true); }
  void SetIsOnWithoutNotify(bool on) { Set(on, false); }
  SceneEvent<bool> onValueChanged;
  // The checkmark: enabled exactly while the toggle is on.
  Graphic* graphic = nullptr;
  ToggleGroup* group() const { return group_; }
  void SetGroup(ToggleGroup* g);

  void OnPointerClick(PointerEventData& e) override;
  void OnEnable() override;
  void OnDisable() override;
  static void Bind(ClassBuilder<Toggle>& c);

 private:
  friend class ToggleGroup;
  void Set(bool on, bool sendCallback);
  void ShowCheckmark();
  bool isOn_ = false;
  ToggleGroup* group_ = nullptr;
  bool registered_ = false;
};

// A choice among text options; the caption text shows the chosen one. Without a list on the
// screen, a click only marks it expanded; choosing goes through SetValue or ChooseByUser.
class Dropdown : public Selectable, public IPointerClickHandler {
 public:
  const std::vector<std::string>& options() const { return options_; }
  int value() const { return value_; }
  // Clamped to the options; ignored without options. Fires onValueChanged when it changes.
  void SetValue(int v) { Set(v, true); }
  void SetValueWithoutNotify(int v) { Set(v, false); }
  // Removes every option; the value goes back to 0 (no event) and the caption is emptied.
  void ClearOptions();
  void AddOptions(const std::vector<std::string>& options);
  void AddOption(std::string option) { AddOptions({std::move(option)}); }
  // The caption text := the chosen option ("" when there is none).
  void RefreshShownValue();
  // What the caption shows: its text element's text, or the chosen option without one.
  std::string captionString() const;
  Text* captionText = nullptr;
  SceneEvent<int> onValueChanged;
  bool isExpanded() const { return expanded_; }
  void Show() { expanded_ = IsUsable(); }
  void Hide() { expanded_ = false; }

  void Awake() override { RefreshShownValue(); }
  void OnPointerClick(PointerEventData& e) override;
  static void Bind(ClassBuilder<Dropdown>& c);

 private:
  void Set(int v, bool sendCallback);
  std::vector<std::string> options_;
  int value_ = 0;
  bool expanded_ = false;
};

// A scroll view: dragging moves its content object inside the view (its own rect, or the
// viewport's when set). Normalized positions run from 0 to 1: horizontally 0 shows the
// content's left edge; vertically 1 shows its top edge. A content that fits the view does not
// move and reads 0 horizontally and 1 vertically.
class ScrollRect : public Component, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
 public:
  GameObject* content = nullptr;
  GameObject* viewport = nullptr;
  bool horizontal = true;
  bool vertical = true;
  Vector2 normalizedPosition() const { return {horizontalNormalizedPosition(), verticalNormalizedPosition()}; }
  void SetNormalizedPosition(Vector2 p);
  float horizontalNormalizedPosition() const;
  float verticalNormalizedPosition() const;
  void SetHorizontalNormalizedPosition(float p);
  void SetVerticalNormalizedPosition(float p);
  bool isDragging() const { return dragging_; }

  void OnBeginDrag(PointerEventData&) override { dragging_ = true; }
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData&) override { dragging_ = false; }
  static void Bind(ClassBuilder<ScrollRect>& c);

 private:
  Vector2 ViewSize() const;
  Vector2 ContentSize() const;
  bool dragging_ = false;
};

// ---- user paths (the headless runner) ----
// Each returns "" when done, else why not, naming the object: not active in the hierarchy, its
// control disabled or not interactable, under a group that blocks no raycasts, no control of the
// kind.

// Why a control takes no user input now ("" when it does).
std::string WhyNotUsable(const Selectable& s);
// A pointer click on the object's Button or Toggle: enter, down, up, click, exit.
std::string PointerClick(GameObject& o);
// The user sets the toggle (events fire when it changes).
std::string SetToggleByUser(Toggle& t, bool on);
// The user opens the dropdown and picks an option (events fire when it changes).
std::string ChooseByUser(Dropdown& d, int index);

}  // namespace engine
