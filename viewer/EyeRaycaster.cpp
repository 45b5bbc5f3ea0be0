/*
 * Turns the centre of the view into pointer enter, exit, click and drag events. Update casts a ray
 * there, finds the control that owns the nearest hit and hands each change to Select, which sends
 * exit and enter and restarts the dwell. The control just clicked stays in m_excluded until the
 * gaze moves off it, so one dwell gives one click. Live lists the instances for the shared free
 * listener.
 */
#include "viewer/EyeRaycaster.h"

#include <algorithm>

#include "platform/device.h"
#include "platform/xr.h"

std::vector<EyeRaycaster*>& EyeRaycaster::Live() {
  static std::vector<EyeRaycaster*> live;
  return live;
}

void EyeRaycaster::OnObjectFreed(engine::GameObject& o) {
  for (auto* e : Live()) {
    if (e->m_currentSelectable == &o) {
      e->m_currentSelectable = nullptr;
      e->m_elapsedTime = 0;
    }
    if (e->m_excluded == &o) e->m_excluded = nullptr;
    if (e->m_currentRaycastResult.gameObject == &o) e->m_currentRaycastResult = {};
  }
}

void EyeRaycaster::Awake() {
  // A static local is initialised once, so the listener is added once however many raycasters
  // awake.
  static const bool listening = [] {
    engine::GameObject::AddFreeListener(&EyeRaycaster::OnObjectFreed);
    return true;
  }();
  (void)listening;
  Live().push_back(this);
}

// Without this the free listener would go on writing to a destroyed raycaster.
void EyeRaycaster::OnDestroy() { std::erase(Live(), this); }

void EyeRaycaster::Start() {
  m_pointerEvent = {};
  m_pointerEvent.button = 0;
}

engine::Vector2 EyeRaycaster::PointerPosition() {
  int w = engine::XRSettings::eyeTextureWidth(), h = engine::XRSettings::eyeTextureHeight();
  if (w <= 0 || h <= 0) {
    w = engine::Screen::width();
    h = engine::Screen::height();
  }
  return {static_cast<float>(w / 2), static_cast<float>(h / 2)};
}

void EyeRaycaster::Update() {
  m_pointerEvent.position = PointerPosition();
  std::vector<engine::RaycastResult> results;
  engine::EventSystem::current().RaycastAll(m_pointerEvent, results);
  if (!results.empty()) {
    const auto& nearest = results.front();
    engine::GameObject* control = nullptr;
    // A hit on a label or image inside a button climbs to the button itself.
    for (auto* o = nearest.gameObject; o && !control; o = o->parent())
      if (o->GetComponent<engine::Selectable>()) control = o;
    if (control) {
      if (control != m_excluded && control != m_currentSelectable) {
        Select(control, nullptr);
        m_currentRaycastResult = nearest;
      }
    } else {
      Select(nullptr, nullptr);
    }
  } else if (m_currentSelectable || m_excluded) {
    // Runs only while there is something to clear, so an empty view does not report a progress of
    // 0 every frame.
    Select(nullptr, nullptr);
  }
  if (!m_currentSelectable) return;
  m_elapsedTime += engine::Time::deltaTime();
  // A dwell time of 0 (or less) is a click at once, with the progress full.
  m_onLoad.Invoke(m_loadingTime > 0 ? m_elapsedTime / m_loadingTime : 1.0f);
  if (!(m_elapsedTime > m_loadingTime)) return;
  // Remembered because a click handler may change or free the selection before it is compared
  // below.
  engine::GameObject* current = m_currentSelectable;
  if (engine::GetEventHandler<engine::IPointerClickHandler>(*current)) {
    m_pointerEvent.pointerCurrentRaycast = m_currentRaycastResult;
    engine::SendPointerClick(*current, m_pointerEvent);
    // The click may have hidden or freed it; the free listener forgets a freed one.
    Select(nullptr, m_currentSelectable == current ? current : nullptr);
  } else if (engine::GetEventHandler<engine::IDragHandler>(*current)) {
    m_pointerEvent.pointerPressRaycast = m_currentRaycastResult;
    // The selection and elapsed time are left alone, so the drag repeats on the next frame.
    engine::SendDrag(*current, m_pointerEvent);
  }
}

void EyeRaycaster::Select(engine::GameObject* s, engine::GameObject* exclude) {
  m_excluded = exclude;
  // The old control gets its exit before the new one gets its enter.
  if (m_currentSelectable) engine::SendPointerExit(*m_currentSelectable, m_pointerEvent);
  m_currentSelectable = s;
  if (s) engine::SendPointerEnter(*s, m_pointerEvent);
  m_elapsedTime = 0;
  m_onLoad.Invoke(0);
}

void EyeRaycaster::Bind(engine::ClassBuilder<EyeRaycaster>& c) {
  c.Field("m_loadingTime", &EyeRaycaster::m_loadingTime).Field("m_onLoad", &EyeRaycaster::m_onLoad);
}
ENGINE_REGISTER_COMPONENT(EyeRaycaster, "EyeRaycaster")
