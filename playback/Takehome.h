#pragma once
// The take-home cards at the end of a content: a narrated introduction, then cards whose text
// lines appear at set times of their narration, with next and previous buttons once it is over
// and captions of the narration in the chosen language.
//
// audioSources[k] narrates card k for k < 8; entry 8 is the introduction and never narrates a
// card. A card without a narration is shown as the scene made it. Card numbers outside the cards
// are ignored.
#include <vector>

#include "captions/SubtitleNewScriptAudio.h"
#include "platform/engine.h"
#include "platform/media.h"
#include "platform/widgets.h"

class SubAudioItem;

class Takehome : public engine::Component {
 public:
  static constexpr int kIntroduction = 8;
  static constexpr double kPollSeconds = 0.2;

  engine::Ref<SubtitleNewScriptAudio> subtitleNewScriptAudio;
  std::vector<engine::Ref<engine::AudioSource>> audioSources;
  int currentCardNum = -1;
  int subtitleNumber = 0;
  std::vector<engine::Ref<engine::GameObject>> cards;
  engine::RoutineHandle subcorotine;

  void OnEnable() override;
  void OnDisable() override;

  engine::Routine StartAudio(int num);
  engine::Routine PlayerAudio(int num);
  void ShowAudioTextLine(int num, float curti);
  void ResetCard(int num);
  void Next_Btn();
  void Prev_Btn();
  engine::Routine AnimateCard(int num);
  void Exit_Btn() {}
  void resetQuiz();

  static void Bind(engine::ClassBuilder<Takehome>& c);

 private:
  bool IsCard(int num) const { return num >= 0 && num < static_cast<int>(cards.size()); }
  engine::AudioSource* Source(int num) const;
  // The narration of card num; null where there is none (the introduction narrates no card).
  engine::AudioSource* Narration(int num) const;
  SubAudioItem* ItemOf(int num) const;
  engine::Routine WaitForClip(engine::Ref<engine::AudioSource> a);
  void NarrationStart(engine::AudioSource& a);
  void NarrationEnd();
  void ChangeCard(int num);

  engine::RoutineHandle player_;  // the card narration now running
  // As the narration now playing started them.
  bool captionsOn_ = false;
  engine::Ref<engine::Text> captionText_;
};
