/*
 * Runs a scripted two-video scene in which coroutines poll the players and tweens do the fading.
 * Parse refuses a list whose first two players are not both set, and Start checks them again
 * before it launches startEvent. That routine plays the first video, hands over to the second
 * through changeSphere and ends by pausing it and showing the question. From there the scene's
 * buttons take over through buttonSphere and nextScene.
 */
#include "playback/main_script.h"

#include "platform/tween.h"
#include "platform/widgets.h"

using namespace engine;

// The returned string is the error text, and an empty one means success. Only the first two
// entries must be set; out is written after every check has passed, so a refused list leaves it as
// it was.
std::string engine::FieldTraits<main_script_videos>::Parse(const Value& v, main_script_videos& out, LoadContext& ctx) {
  std::vector<Ref<VideoPlayer>> players;
  if (auto e = FieldTraits<std::vector<Ref<VideoPlayer>>>::Parse(v, players, ctx); !e.empty()) return e;
  if (players.size() < 2)
    return "the scenario needs two video players (the first video, then the second), got " +
           std::to_string(players.size());
  for (size_t i = 0; i < 2; ++i)
    if (!players[i]) return "[" + std::to_string(i) + "]: names no video player";
  out.players = std::move(players);
  return {};
}

// Hides the children rather than the panels themselves, because FadeChildren and showFeedback
// later raise the alpha of those same children.
void main_script::Start() {
  for (GameObject* panel : {question_1.get(), feedback_1.get()})
    if (panel)
      for (auto& child : panel->children()) SetUiAlpha(*child, 0);
  if (videosList.players.size() < 2 || !videosList.players[0] || !videosList.players[1]) {
    Debug::LogError("main_script " + gameObject().path() + ": videosList needs two video players");
    return;
  }
  StartCoroutine(startEvent());
}

// The test is "at or past" because polls are 0.2 s apart: at 30 frames a second about six frames
// go by between two looks. A clip of 500 frames counts as reached at frame 499 even when 1080 is
// asked for. With a frame count of 0 the last-frame test is skipped, or it would compare with -1
// and end the wait at once.
bool main_script::Reached(const VideoPlayer& p, int64_t frame) {
  if (p.frame() >= frame || p.isEnded()) return true;
  return p.frameCount() > 0 && p.frame() >= static_cast<int64_t>(p.frameCount()) - 1;
}

void main_script::FadeChildren(GameObject* parent, float to, float seconds) {
  if (!parent) return;
  for (auto& child : parent->children()) Tweens::UiAlpha(*child, to, seconds);
}

// Start has already checked both players, so the first is used untested here; after each wait the
// references are tested again.
Routine main_script::startEvent() {
  // A player destroyed while it is waited for ends the scenario there.
  Ref<VideoPlayer> first = videosList.players[0];
  Ref<VideoPlayer> second = videosList.players[1];
  first->Prepare();
  while (first && !first->isPrepared()) co_await WaitSeconds(kPollSeconds);
  if (!first) co_return;
  first->Play();
  if (blacSphere) Tweens::MaterialAlpha(*blacSphere, 0, 1);
  while (first && !Reached(*first, kSwitchFrame)) co_await WaitSeconds(kPollSeconds);
  if (!first || !second) co_return;
  // Waits for the whole handover, so the watch for the question frame begins only after the
  // cross-fade.
  co_await StartCoroutine(changeSphere(first, second));
  while (second && !Reached(*second, kQuestionFrame)) co_await WaitSeconds(kPollSeconds);
  if (!second) co_return;
  second->Pause();
  FadeChildren(question_1, 1, 1);
  co_await WaitNextFrame();
}

// The second video is activated, prepared and playing before the first stops, so preparation time
// is spent behind a picture that still runs.
Routine main_script::changeSphere(Ref<VideoPlayer> player1, Ref<VideoPlayer> player2) {
  if (!player1 || !player2) co_return;
  player2->gameObject().SetActive(true);
  player2->Prepare();
  while (player2 && !player2->isPrepared()) co_await WaitSeconds(kPollSeconds);
  if (!player1 || !player2) co_return;
  player2->Play();
  player1->Stop();
  Tweens::MaterialAlpha(player1->gameObject(), 0, 0.5f);
  Tweens::MaterialAlpha(player2->gameObject(), 1, 0.5f);
  // Slightly longer than the 0.5 s fades, so the first player's object is switched off only after
  // it has faded out.
  co_await WaitSeconds(0.6);
  if (player1) player1->gameObject().SetActive(false);
  co_await WaitNextFrame();
}

// The feedback starts at once, so it fades in while the question is still fading out.
void main_script::buttonSphere() {
  FadeChildren(question_1, 0, 1);
  StartCoroutine(showFeedback());
}

// Staggers the children by one poll interval: three of them start at 0, 0.2 and 0.4 s, and the
// last is fully visible at about 1.4 s.
Routine main_script::showFeedback() {
  // By index: a child that goes while the fades run is not waited for.
  for (size_t i = 0; feedback_1 && i < feedback_1->children().size(); ++i) {
    Tweens::UiAlpha(*feedback_1->children()[i], 1, 1);
    co_await WaitSeconds(kPollSeconds);
  }
  co_await WaitNextFrame();
}

// Brings the sphere back to full alpha, undoing the fade made in startEvent; no scene is loaded
// here.
void main_script::nextScene() {
  FadeChildren(feedback_1, 0, 1);
  if (blacSphere) Tweens::MaterialAlpha(*blacSphere, 1, 1);
}

void main_script::Bind(ClassBuilder<main_script>& c) {
  c.Field("blacSphere", &main_script::blacSphere)
      .Field("videosList", &main_script::videosList)
      .Field("question_1", &main_script::question_1)
      .Field("feedback_1", &main_script::feedback_1);
  c.Operation("buttonSphere", &main_script::buttonSphere).Operation("nextScene", &main_script::nextScene);
}
ENGINE_REGISTER_COMPONENT(main_script, "main_script")
