/*
 * Runs the pointer controls: buttons, toggles with their groups, and dropdowns. Selectable keeps
 * the pointer flags and works out afresh, whenever asked, whether the control can be used, and the
 * click handlers ask before they act. A toggle and its group point at each other, so each unhooks
 * itself when it goes, and a toggle is a member only while enabled. The functions at the end act
 * as a user: they return a reason when the control cannot be worked, and otherwise go through its
 * events or setters.
 */
#include "platform/widgets/selectable.h"

#include <algorithm>

namespace engine {

// ---- Selectable, Button ----

bool Selectable::IsInteractable() const {
  if (!interactable) return false;
  // Starts at the object itself and climbs to the root. Disabled groups are passed over.
  for (const GameObject* o = &gameObject(); o; o = o->parent()) {
    auto* g = o->GetComponent<CanvasGroup>();
    if (!g || !g->enabled()) continue;
    // Asked before ignoreParentGroups: a group that shuts out its parents still has its own say.
    if (!g->interactable) return false;
    if (g->ignoreParentGroups) break;
  }
  return true;
}

// The order is the priority. A control pressed and then left by the pointer still reads Pressed,
// since leaving clears only pointerInside_.
Selectable::State Selectable::currentState() const {
  if (!IsUsable()) return State::Disabled;
  if (pointerDown_) return State::Pressed;
  if (pointerInside_) return State::Highlighted;
  return State::Normal;
}

void Selectable::OnPointerDown(PointerEventData& e) {
  // Only a press that starts on a usable control counts, while the release clears the flag in any
  // case.
  if (e.button == 0 && IsUsable()) pointerDown_ = true;
}

void Button::OnPointerClick(PointerEventData& e) {
  if (e.button != 0 || !IsUsable()) return;
  Press();
}

void Button::Bind(ClassBuilder<Button>& c) {
  BindSelectable(c);
  c.Field("onClick", &Button::onClick);
  c.Operation("Press", &Button::Press);
}
ENGINE_REGISTER_COMPONENT(Button, "Button")

// ---- ToggleGroup, Toggle ----

ToggleGroup::~ToggleGroup() {
  // Toggles can outlive their group; without this they would follow a dangling pointer in Set,
  // SetGroup or their destructor.
  for (auto* t : toggles_) {
    t->group_ = nullptr;
    t->registered_ = false;
  }
}

void ToggleGroup::Register(Toggle& t) {
  // A toggle is listed once however often it registers. The order of registering is the order
  // ActiveToggles returns.
  if (std::find(toggles_.begin(), toggles_.end(), &t) == toggles_.end()) toggles_.push_back(&t);
  t.registered_ = true;
}

void ToggleGroup::Unregister(Toggle& t) {
  // The toggle's group_ is left as it is, so it can join again when enabled.
  std::erase(toggles_, &t);
  t.registered_ = false;
}

bool ToggleGroup::AnyTogglesOn() const {
  return std::any_of(toggles_.begin(), toggles_.end(), [](Toggle* t) { return t->isOn(); });
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
  std::vector<Toggle*> out;
  for (auto* t : toggles_)
    if (t->isOn()) out.push_back(t);
  return out;
}

void ToggleGroup::NotifyToggleOn(Toggle& on, bool sendCallback) {
  auto members = toggles_;  // callbacks may change the group
  for (auto* t : members)
    if (t != &on && t->isOn()) t->Set(false, sendCallback);
}

void ToggleGroup::SetAllTogglesOff() { SwitchAllOff(true); }
void ToggleGroup::SetAllTogglesOffWithoutNotify() { SwitchAllOff(false); }

void ToggleGroup::SwitchAllOff(bool sendCallback) {
  bool old = allowSwitchOff;
  // Lifted for the loop, because otherwise Set would turn the last toggle back on. The old value
  // is put back afterwards.
  allowSwitchOff = true;
  auto members = toggles_;
  for (auto* t : members) t->Set(false, sendCallback);
  allowSwitchOff = old;
}

void ToggleGroup::Bind(ClassBuilder<ToggleGroup>& c) {
  c.Field("allowSwitchOff", &ToggleGroup::allowSwitchOff);
  c.Operation("SetAllTogglesOff", &ToggleGroup::SetAllTogglesOff);
}
ENGINE_REGISTER_COMPONENT(ToggleGroup, "ToggleGroup")

Toggle::~Toggle() {
  if (registered_ && group_) group_->Unregister(*this);
}

void Toggle::Set(bool on, bool sendCallback) {
  if (isOn_ == on) return;
  // Stored before the group is told. When B goes on while A is on, A is switched off and
  // AnyTogglesOn already finds B, so A may go off. A's event therefore fires before B's.
  isOn_ = on;
  // The group's rules hold only while both it and the toggle are active; otherwise the value
  // simply changes.
  if (group_ && group_->isActiveAndEnabled() && isActiveAndEnabled()) {
    if (isOn_) {
      group_->NotifyToggleOn(*this, sendCallback);
    } else if (!group_->allowSwitchOff && !group_->AnyTogglesOn()) {
      isOn_ = true;  // the last one on in a group that needs one stays on
      return;
    }
  }
  ShowCheckmark();
  if (sendCallback) onValueChanged.Invoke(isOn_);
}

void Toggle::ShowCheckmark() {
  if (graphic) graphic->SetEnabled(isOn_);
}

void Toggle::SetGroup(ToggleGroup* g) {
  // The old group must let go before group_ is overwritten, or it would keep a toggle that no
  // longer knows it.
  if (registered_ && group_) group_->Unregister(*this);
  group_ = g;
  // An inactive toggle only remembers the group; OnEnable registers it later.
  if (group_ && isActiveAndEnabled()) {
    group_->Register(*this);
    if (isOn_) group_->NotifyToggleOn(*this, true);
  }
}

void Toggle::OnEnable() {
  // Joins a group that was set while the toggle was inactive, and skips one that already lists it.
  if (group_ && !registered_) {
    group_->Register(*this);
    // Two toggles on in one group is a content slip: the one enabled last wins, quietly.
    if (isOn_) group_->NotifyToggleOn(*this, false);
  }
  ShowCheckmark();
}

void Toggle::OnDisable() {
  Selectable::OnDisable();
  // An inactive toggle leaves the list, so even when on it no longer counts as the one the group
  // needs.
  if (registered_ && group_) group_->Unregister(*this);
}

void Toggle::OnPointerClick(PointerEventData& e) {
  if (e.button != 0 || !IsUsable()) return;
  SetIsOn(!isOn_);
}

void Toggle::Bind(ClassBuilder<Toggle>& c) {
  BindSelectable(c);
  c.Field("isOn", &Toggle::isOn_).Field("graphic", &Toggle::graphic).Field("group", &Toggle::group_);
  c.Field("onValueChanged", &Toggle::onValueChanged);
  c.Operation("SetIsOn", &Toggle::SetIsOn).Operation("SetIsOnWithoutNotify", &Toggle::SetIsOnWithoutNotify);
}
ENGINE_REGISTER_COMPONENT(Toggle, "Toggle")

// ---- Dropdown ----

void Dropdown::Set(int v, bool sendCallback) {
  // An empty list would give std::clamp an upper bound of -1, below its lower bound.
  if (options_.empty()) return;
  // With three options, 7 becomes 2 and -1 becomes 0.
  v = std::clamp(v, 0, static_cast<int>(options_.size()) - 1);
  if (v == value_) return;
  value_ = v;
  RefreshShownValue();
  if (sendCallback) onValueChanged.Invoke(value_);
}

void Dropdown::ClearOptions() {
  options_.clear();
  value_ = 0;
  // Emptied directly, because RefreshShownValue leaves the caption alone when there are no
  // options.
  if (captionText) captionText->SetText("");
}

void Dropdown::AddOptions(const std::vector<std::string>& options) {
  options_.insert(options_.end(), options.begin(), options.end());
  // The value is kept, so after ClearOptions the first option added shows up in the caption.
  RefreshShownValue();
}

void Dropdown::RefreshShownValue() {
  if (!captionText) return;
  // Without options a caption written in the scene stays until code fills the list.
  if (options_.empty()) return;
  // value_ is also bound as a field and options can be few, so the index is checked before use.
  captionText->SetText(value_ >= 0 && value_ < static_cast<int>(options_.size()) ? options_[value_] : "");
}

std::string Dropdown::captionString() const {
  if (captionText) return captionText->text();
  return value_ >= 0 && value_ < static_cast<int>(options_.size()) ? options_[value_] : "";
}

void Dropdown::OnPointerClick(PointerEventData& e) {
  if (e.button != 0 || !IsUsable()) return;
  if (expanded_)
    Hide();
  else
    Show();
}

void Dropdown::Bind(ClassBuilder<Dropdown>& c) {
  BindSelectable(c);
  c.Field("options", &Dropdown::options_)
      .Field("value", &Dropdown::value_)
      .Field("captionText", &Dropdown::captionText);
  c.Field("onValueChanged", &Dropdown::onValueChanged);
  c.Operation("SetValue", &Dropdown::SetValue).Operation("SetValueWithoutNotify", &Dropdown::SetValueWithoutNotify);
  c.Operation("ClearOptions", &Dropdown::ClearOptions).Operation("AddOption", &Dropdown::AddOption);
  c.Operation("RefreshShownValue", &Dropdown::RefreshShownValue);
}
ENGINE_REGISTER_COMPONENT(Dropdown, "Dropdown")

// ---- user paths ----

std::string WhyNotUsable(const Selectable& s) {
  const GameObject& o = s.gameObject();
  if (!o.activeInHierarchy()) return o.path() + " is not active in the hierarchy";
  if (!s.enabled()) return "the " + std::string(s.typeName()) + " of " + o.path() + " is disabled";
  if (!s.interactable) return o.path() + " is not interactable";
  // The control's own flag was tested just before, so only a group can be the cause here.
  if (!s.IsInteractable()) return o.path() + " is not interactable (a CanvasGroup above it is not)";
  // A pointer (a tap or the gaze) cannot reach what a group lets no raycast through.
  for (const GameObject* p = &o; p; p = p->parent()) {
    auto* g = p->GetComponent<CanvasGroup>();
    if (!g || !g->enabled()) continue;
    // IsUsable does not ask this; the test belongs to the user paths alone.
    if (!g->blocksRaycasts) return o.path() + " takes no pointer (a CanvasGroup above it blocks no raycasts)";
    if (g->ignoreParentGroups) break;
  }
  return "";
}

std::string PointerClick(GameObject& o) {
  // On an object with both, the Button takes the click and the Toggle is not considered.
  Selectable* control = o.GetComponent<Button>();
  if (!control) control = o.GetComponent<Toggle>();
  if (!control) return o.path() + " has no button or toggle";
  if (auto why = WhyNotUsable(*control); !why.empty()) return why;
  PointerEventData e;
  e.pointerEnter = e.pointerPress = &o;
  EventSystem::current().SetSelectedGameObject(&o);
  SendPointerEnter(o, e);
  SendPointerDown(o, e);
  SendPointerUp(o, e);
  SendPointerClick(o, e);
  // Leaving last clears pointerInside_, so the control does not stay highlighted after the click.
  SendPointerExit(o, e);
  return "";
}

std::string SetToggleByUser(Toggle& t, bool on) {
  if (auto why = WhyNotUsable(t); !why.empty()) return why;
  t.SetIsOn(on);
  return "";
}

std::string ChooseByUser(Dropdown& d, int index) {
  if (auto why = WhyNotUsable(d); !why.empty()) return why;
  int n = static_cast<int>(d.options().size());
  // SetValue would clamp a wrong index and quietly choose another option: 5 of 3 would pick index
  // 2.
  if (index < 0 || index >= n)
    return d.gameObject().path() + ": option " + std::to_string(index) + " is out of range (" + std::to_string(n) +
           (n == 1 ? " option)" : " options)");
  d.Show();
  d.SetValue(index);
  d.Hide();
  return "";
}

}  // namespace engine
