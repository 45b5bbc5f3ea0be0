#pragma once
// What one narration of the take-home cards shows: its card's timed text lines, the card's next
// and previous buttons, and its caption files, one per language number. It sits on the
// narration's audio object, which lives outside the card (a source under a hidden card cannot
// play).
#include <vector>

#include "platform/engine.h"
#include "platform/media.h"

// One text line or graphic of a card, shown once the narration has passed ti seconds.
struct AudioProps {
  engine::Ref<engine::GameObject> go;
  float ti = 0;

  static void BindRecord(engine::RecordBuilder<AudioProps>& b) {
    b.Field("go", &AudioProps::go).Field("ti", &AudioProps::ti);
  }
};

class SubAudioItem : public engine::Component {
 public:
  std::vector<AudioProps> audioProps;
  engine::Ref<engine::GameObject> nextBtn;
  engine::Ref<engine::GameObject> prevBtn;
  std::vector<engine::TextAsset*> subLanguages;

  static void Bind(engine::ClassBuilder<SubAudioItem>& c);
};
