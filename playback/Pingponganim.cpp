#include "playback/Pingponganim.h"

#include "platform/tween.h"

void Pingponganim::Awake() { parent_obj = &gameObject(); }

void Pingponganim::OnEnable() {
  if (engine::Tweens::capacity() < 800) engine::Tweens::SetCapacity(800);
  start_anim();
}

// Every tween, not only this group's, as the scenes that carry it expect. Its own pulses still
// waiting to start go too: they would otherwise start while it is disabled.
void Pingponganim::OnDisable() {
  StopAllCoroutines();
  engine::Tweens::CancelAll();
}

void Pingponganim::start_anim() {
  if (!parent_obj || !parent_obj->activeInHierarchy()) return;
  for (size_t i = 0; i < parent_obj->children().size(); ++i)
    StartCoroutine(anim(parent_obj->children()[i].get(), step_ti * static_cast<float>(i)));
}

engine::Routine Pingponganim::anim(engine::Ref<engine::GameObject> iconTransform, float ti) {
  // The first child pulses at once, not a frame late.
  if (ti > 0) co_await engine::WaitSeconds(ti);
  if (iconTransform && !iconTransform->destroyed())
    engine::Tweens::UiAlpha(*iconTransform, 1, speed, engine::TweenOptions::PingPong());
}

void Pingponganim::Bind(engine::ClassBuilder<Pingponganim>& c) {
  c.Field("step_ti", &Pingponganim::step_ti).Field("speed", &Pingponganim::speed);
  c.Operation("start_anim", &Pingponganim::start_anim);
}
ENGINE_REGISTER_COMPONENT(Pingponganim, "Pingponganim")
