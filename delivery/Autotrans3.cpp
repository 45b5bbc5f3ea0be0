#include "delivery/Autotrans3.h"

#include "profile/RegisterControl.h"

void Autotrans3::Start() { curobj = &gameObject(); }

// One call at a time: a panel shown again starts its 3 seconds afresh, and a hidden panel has
// none pending, so the road can never continue twice.
void Autotrans3::OnEnable() {
  CancelInvoke("checkUpdatedCatalog");
  Invoke("checkUpdatedCatalog", 3.0f);
}

void Autotrans3::OnDisable() { CancelInvoke("checkUpdatedCatalog"); }

void Autotrans3::checkUpdatedCatalog() {
  if (curobj && curobj->activeSelf() && registerControl) registerControl->Continue_BtnClick();
}

void Autotrans3::Bind(engine::ClassBuilder<Autotrans3>& c) {
  c.Field("registerControl", &Autotrans3::registerControl).Field("curobj", &Autotrans3::curobj);
  c.Operation("checkUpdatedCatalog", &Autotrans3::checkUpdatedCatalog);
}
ENGINE_REGISTER_COMPONENT(Autotrans3, "Autotrans3")
