#include "delivery/Autotranswhenupdatecompleted.h"

#include "delivery/UpdateDownloader.h"

void Autotranswhenupdatecompleted::Start() { curobj = &gameObject(); }

// One call per showing; a panel hidden before it runs is told by its own flag at that moment.
void Autotranswhenupdatecompleted::OnEnable() { Invoke("goTonewscene", 3.0f); }

void Autotranswhenupdatecompleted::goTonewscene() {
  if (curobj && curobj->activeSelf() && updateDownloader) updateDownloader->GoToLanguageScreen();
}

void Autotranswhenupdatecompleted::Bind(engine::ClassBuilder<Autotranswhenupdatecompleted>& c) {
  c.Field("updateDownloader", &Autotranswhenupdatecompleted::updateDownloader);
  c.Operation("goTonewscene", &Autotranswhenupdatecompleted::goTonewscene);
}
ENGINE_REGISTER_COMPONENT(Autotranswhenupdatecompleted, "Autotranswhenupdatecompleted")
