#include "delivery/Autotrans3.h"

#include "profile/RegisterControl.h"

void Autotrans3::Start() { curobj = &gameObject(); }

// One call per enabling; hiding the panel before it runs cancels its effect, not the call.
void Autotrans3::OnEnable() { Invoke("checkUpdatedCatalog", 3.0f); }

void Autotrans3::checkUpdatedCatalog() {
  if (curobj && curobj->activeSelf() && registerControl) registerControl->Continue_BtnClick();
}

void Autotrans3::Bind(engine::ClassBuilder<Autotrans3>& c) {
  c.Field("registerControl", &Autotrans3::registerControl).Field("curobj", &Autotrans3::curobj);
  c.Operation("checkUpdatedCatalog", &Autotrans3::checkUpdatedCatalog);
}
ENGINE_REGISTER_COMPONENT(Autotrans3, "Autotrans3")
