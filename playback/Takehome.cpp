#include "playback/Takehome.h"

#include <limits>

#include "languages/LangHelper.h"
#include "platform/tween.h"
#include "platform/widgets.h"
#include "playback/SubAudioItem.h"
#include "playback/VideoManager.h"

using namespace engine;

namespace {
Text* CaptionText(GameObject* line) { return line ? line->GetComponent<Text>() : nullptr; }
}  // namespace

void Takehome::OnEnable() {
  // Read at each enabling, before the introduction starts: its captions follow the language
  // chosen even when its clip is already there.
  subtitleNumber = LangHelper::GetSavedLanguageNumber();
  currentCardNum = 0;
  for (auto& card : cards) {
    if (!card) continue;
    Tweens::UiAlpha(*card, 0, 0);
    card->SetActive(false);
  }
  StartCoroutine(StartAudio(kIntroduction));
}

// The narrations live outside the panel: hidden, it takes its sound and captions with it.
void Takehome::OnDisable() {
  for (auto& a : audioSources)
    if (a && a->isPlaying()) a->Stop();
  NarrationEnd();
}

AudioSource* Takehome::Source(int num) const {
  return num >= 0 && num < static_cast<int>(audioSources.size()) ? audioSources[num].get() : nullptr;
}

AudioSource* Takehome::Narration(int num) const { return num >= 0 && num < kIntroduction ? Source(num) : nullptr; }

SubAudioItem* Takehome::ItemOf(int num) const {
  auto* a = Source(num);
  return a ? a->GetComponent<SubAudioItem>() : nullptr;
}

Routine Takehome::WaitForClip(Ref<AudioSource> a) {
  while (a && !a->clip()) co_await WaitSeconds(kPollSeconds);
}

void Takehome::NarrationStart(AudioSource& a) {
  a.Stop();
  a.Play();
  auto* vm = VideoManager::Instance();
  // The sequencer reads the same setting in its Start, which may come after the first enabling.
  captionsOn_ = vm->isOnsub_title || vm->getSubtitleState();
  if (!captionsOn_) return;
  captionText_ = CaptionText(vm->whiteSub);
  if (vm->whiteSub) vm->whiteSub->SetActive(true);
  if (captionText_) captionText_->SetText("");
  auto* item = a.GetComponent<SubAudioItem>();
  TextAsset* file = nullptr;
  if (item && subtitleNumber >= 0 && subtitleNumber < static_cast<int>(item->subLanguages.size()))
    file = item->subLanguages[subtitleNumber];
  // No file for this language: the line stays empty.
  if (file && subtitleNewScriptAudio)
    subcorotine = StartCoroutine(subtitleNewScriptAudio->launchSubs(&a, file, captionText_));
}

// Also when the panel goes with its scene: it asks nothing of the sequencer.
void Takehome::NarrationEnd() {
  if (!captionsOn_) return;
  StopCoroutine(subcorotine);
  if (captionText_) captionText_->SetText("");
}

Routine Takehome::StartAudio(int num) {
  Ref<AudioSource> a = Source(num);
  if (!a) co_return;
  co_await WaitForClip(a);
  if (!a) co_return;
  NarrationStart(*a);
  while (a && a->isPlaying()) co_await WaitSeconds(kPollSeconds);
  if (IsCard(0) && cards[0]) {
    cards[0]->SetActive(true);
    Tweens::UiAlpha(*cards[0], 1, 0.5f);
  }
  NarrationEnd();
  player_ = StartCoroutine(PlayerAudio(0));
}

Routine Takehome::PlayerAudio(int num) {
  Ref<AudioSource> a = Narration(num);
  // A card without a narration keeps what the scene shows on it.
  if (!IsCard(num) || !a) co_return;
  ResetCard(num);
  co_await WaitForClip(a);
  if (!a) co_return;
  NarrationStart(*a);
  while (a && a->isPlaying()) {
    if (captionsOn_ && captionText_) captionText_->gameObject().SetActive(true);
    co_await WaitSeconds(kPollSeconds);
    if (a && a->isPlaying()) ShowAudioTextLine(num, a->time());
  }
  // A source's time is back at 0 once its clip has ended: the lines timed near the end would
  // never pass their time.
  ShowAudioTextLine(num, std::numeric_limits<float>::infinity());
  if (auto* item = ItemOf(num)) {
    if (item->nextBtn) item->nextBtn->SetActive(true);
    if (item->prevBtn) item->prevBtn->SetActive(true);
  }
  NarrationEnd();
}

void Takehome::ShowAudioTextLine(int num, float curti) {
  auto* item = ItemOf(num);
  if (!item) return;
  for (size_t i = item->audioProps.size(); i-- > 0;) {
    auto& line = item->audioProps[i];
    if (!(curti > line.ti) || !line.go || line.go->activeSelf()) continue;
    line.go->SetActive(true);
    Tweens::UiAlpha(*line.go, 0, 0);
    Tweens::UiAlpha(*line.go, 1, 1);
  }
}

void Takehome::ResetCard(int num) {
  auto* item = ItemOf(num);
  if (!item) return;
  for (size_t i = item->audioProps.size(); i-- > 0;)
    if (auto& go = item->audioProps[i].go) go->SetActive(false);
  if (item->nextBtn) item->nextBtn->SetActive(false);
  if (item->prevBtn) item->prevBtn->SetActive(false);
}

// The narration that was running is stopped with its routine, so that its end does not stop
// the captions of the one that follows.
void Takehome::ChangeCard(int num) {
  if (!IsCard(num)) return;
  StopCoroutine(player_);
  if (auto* a = Narration(currentCardNum)) a->Stop();
  NarrationEnd();
  player_ = StartCoroutine(PlayerAudio(num));
  StartCoroutine(AnimateCard(num));
}

void Takehome::Next_Btn() { ChangeCard(currentCardNum + 1); }
void Takehome::Prev_Btn() { ChangeCard(currentCardNum - 1); }

Routine Takehome::AnimateCard(int num) {
  if (!IsCard(num)) co_return;
  const int from = currentCardNum;
  Ref<GameObject> old = IsCard(from) ? cards[from] : nullptr;
  if (old) Tweens::UiAlpha(*old, 0, 1);
  co_await WaitSeconds(1);
  if (old) old->SetActive(false);
  if (auto& card = cards[num]) {
    card->SetActive(true);
    Tweens::UiAlpha(*card, 1, 1);
  }
  currentCardNum = num;
}

void Takehome::resetQuiz() { gameObject().SetActive(false); }

void Takehome::Bind(ClassBuilder<Takehome>& c) {
  c.Field("subtitleNewScriptAudio", &Takehome::subtitleNewScriptAudio)
      .Field("audioSources", &Takehome::audioSources)
      .Field("cards", &Takehome::cards);
  c.Operation("Next_Btn", &Takehome::Next_Btn)
      .Operation("Prev_Btn", &Takehome::Prev_Btn)
      .Operation("Exit_Btn", &Takehome::Exit_Btn)
      .Operation("resetQuiz", &Takehome::resetQuiz);
}
ENGINE_REGISTER_COMPONENT(Takehome, "Takehome")
