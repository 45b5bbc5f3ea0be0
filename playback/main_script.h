#pragma once
// The fixed two-video scenario of older contents: the first video plays out of the black sphere,
// gives way to the second at frame 1080, the second stops at frame 190 and the question fades in.
// Its buttons fade the question out and the feedback in, then the view to black.
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/media.h"

// The scenario's two players; a scene that lists fewer is refused when it loads.
struct main_script_videos {
  std::vector<engine::Ref<engine::VideoPlayer>> players;
};

template <>
struct engine::FieldTraits<main_script_videos> {
  static std::string Name() { return "array of at least two video players"; }
  static std::string Parse(const Value& v, main_script_videos& out, LoadContext& ctx);
  static void Objects(const main_script_videos& v, std::vector<GameObject*>& out) {
    for (auto& p : v.players)
      if (p) out.push_back(&p->gameObject());
  }
};

class main_script : public engine::Component {
 public:
  // Where the first video gives way to the second, and where the second stops.
  static constexpr int64_t kSwitchFrame = 1080;
  static constexpr int64_t kQuestionFrame = 190;
  static constexpr double kPollSeconds = 0.2;

  engine::Ref<engine::GameObject> blacSphere;
  main_script_videos videosList;
  engine::Ref<engine::GameObject> question_1;
  engine::Ref<engine::GameObject> feedback_1;

  void Start() override;
  engine::Routine startEvent();
  engine::Routine changeSphere(engine::Ref<engine::VideoPlayer> player1, engine::Ref<engine::VideoPlayer> player2);
  engine::Routine showFeedback();
  void buttonSphere();
  void nextScene();
  static void Bind(engine::ClassBuilder<main_script>& c);

 private:
  // A clip shorter than the frame waited for stops on its last one: the wait ends there too.
  static bool Reached(const engine::VideoPlayer& p, int64_t frame);
  static void FadeChildren(engine::GameObject* parent, float to, float seconds);
};
