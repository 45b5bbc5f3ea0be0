/*
 * Holds data only: Bind exposes the timed lines, buttons and caption files for the narration code
 * to read.
 */
#include "playback/SubAudioItem.h"

void SubAudioItem::Bind(engine::ClassBuilder<SubAudioItem>& c) {
  c.Field("audioProps", &SubAudioItem::audioProps)
      .Field("nextBtn", &SubAudioItem::nextBtn)
      .Field("prevBtn", &SubAudioItem::prevBtn)
      .Field("subLanguages", &SubAudioItem::subLanguages);
}
ENGINE_REGISTER_COMPONENT(SubAudioItem, "SubAudioItem")
