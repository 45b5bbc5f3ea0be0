// The take-home cards on a small scene: an introduction of 1 s and three cards narrated for 2 s,
// each with lines at 0, 1 and 2 s (the last one at the narration's end, which no poll sees).
#include "playback/Takehome.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/local_store.h"
#include "platform/media.h"
#include "platform/tween.h"
#include "platform/widgets.h"
#include "playback/VideoManager.h"

namespace {

using nlohmann::json;
using namespace engine;

// An empty path becomes JSON null, so callers pass "" for a button or narration that a card does
// not have. Any other path is wrapped as a reference to a scene object.
json Ref(const std::string& path) { return path.empty() ? json(nullptr) : json{{"ref", path}}; }
json Asset(const std::string& key) { return {{"asset", key}}; }

// The order counts: Narration lists the caption assets of a clip in this order, and AddClip
// registers them under the same suffixes, so "n0" gets n0_en, n0_es and n0_zh.
const char* kLanguages[] = {"en", "es", "zh"};

// The scene is built as JSON and driven by hand: Open loads it with the panel hidden, Show starts
// the panel, and time then moves only as a test steps the runtime.
class TakehomeTest : public ::testing::Test {
 protected:
  TakehomeTest() {
    // Only errors are kept, so a test can require that a whole run logged none.
    rt.SetLogOutput([this](std::string_view m, bool error) {
      if (error) errors.emplace_back(m);
    });
    LocalStore::Install(MakeMemoryStore());
  }
  ~TakehomeTest() override {
    // This body runs while rt is still alive. Tweens are cancelled first, since they are shared by
    // the process and would otherwise carry over to the next test, and the store is removed last.
    Tweens::CancelAll();
    rt.RunFrames(1);
    LocalStore::Install(nullptr);
  }

  // The first card has no Prev and the last no Next. With three cards, Card0 has Next, Card1 has
  // both and Card2 has only Prev.
  static json Card(int k, int cards) {
    std::string c = "/Canvas/TakeHome/Card" + std::to_string(k);
    json children = json::array();
    for (int l = 0; l < 3; ++l)
      children.push_back({{"name", "L" + std::to_string(l)}, {"components", {{{"type", "Text"}}}}});
    if (k + 1 < cards) children.push_back({{"name", "Next"}, {"components", {{{"type", "Image"}}}}});
    if (k > 0) children.push_back({{"name", "Prev"}, {"components", {{{"type", "Image"}}}}});
    return {{"name", "Card" + std::to_string(k)}, {"components", {{{"type", "CanvasGroup"}}}}, {"children", children}};
  }
  // A negative card number makes the introduction, which has captions but no timed lines and no
  // buttons.
  static json Narration(const std::string& name, const std::string& clip, int card, int cards) {
    json item = json::object();
    item["subLanguages"] = json::array();
    for (auto* l : kLanguages) item["subLanguages"].push_back(Asset(clip + "_" + l));
    if (card >= 0) {
      std::string c = "/Canvas/TakeHome/Card" + std::to_string(card);
      item["audioProps"] = {{{"go", Ref(c + "/L0")}, {"ti", 0}},
                            {{"go", Ref(c + "/L1")}, {"ti", 1.0}},
                            {{"go", Ref(c + "/L2")}, {"ti", 2.0}}};
      // These conditions match those in Card, so a reference is written only for a button that the
      // card really has.
      item["nextBtn"] = Ref(card + 1 < cards ? c + "/Next" : "");
      item["prevBtn"] = Ref(card > 0 ? c + "/Prev" : "");
    }
    // playOnAwake is off, so a narration heard in a test was started by the panel and not by the
    // scene load.
    return {{"name", name},
            {"components",
             {{{"type", "AudioSource"}, {"fields", {{"clip", Asset(clip)}, {"playOnAwake", false}}}},
              {{"type", "SubAudioItem"}, {"fields", item}}}}};
  }
  // cards panels; narrations for the first `narrated` of them.
  void Open(int cards = 3, int narrated = 3, bool captions = true) {
    if (captions) LocalStore::Get().SetInt("IS_SUBTITLE_ON", 1);
    AddClip("intro", 1.0f);
    json narrations = json::array({Narration("Intro", "intro", -1, cards)});
    json sources = json::array();
    // The list runs to the introduction's index, not to the number of cards. Slots without a
    // narration are null, which keeps the introduction at index kIntroduction whatever `narrated`
    // is.
    for (int k = 0; k < Takehome::kIntroduction; ++k) {
      if (k < narrated) {
        AddClip("n" + std::to_string(k), 2.0f);
        narrations.push_back(Narration("N" + std::to_string(k), "n" + std::to_string(k), k, cards));
      }
      sources.push_back(Ref(k < narrated ? "/Narrations/N" + std::to_string(k) : ""));
    }
    sources.push_back(Ref("/Narrations/Intro"));
    json cardList = json::array(), cardObjects = json::array();
    // Every card gets its lines here, narrated or not.
    for (int k = 0; k < cards; ++k) {
      cardList.push_back(Ref("/Canvas/TakeHome/Card" + std::to_string(k)));
      cardObjects.push_back(Card(k, cards));
    }
    json scene = {
        {"objects",
         {{{"name", "Logic"},
           {"components",
            {{{"type", "VideoManager"}, {"fields", {{"whiteSub", Ref("/Canvas/WhiteSub")}}}},
             {{"type", "SubtitleNewScriptAudio"}}}}},
          {{"name", "Narrations"}, {"children", narrations}},
          {{"name", "Canvas"},
           {"components", {{{"type", "Canvas"}}}},
           {"children",
            {{{"name", "WhiteSub"}, {"active", false}, {"components", {{{"type", "Text"}}}}},
             {{"name", "TakeHome"},
              {"active", false},
              {"components",
               {{{"type", "Takehome"},
                 {"fields",
                  {{"subtitleNewScriptAudio", Ref("/Logic")}, {"audioSources", sources}, {"cards", cardList}}}}}},
              {"children", cardObjects}}}}}}}};
    SceneSource src{"TakeHome", "takehome.scene.json", scene.dump(), true};
    auto h = rt.LoadScene(src);
    rt.Step();
    // A failed assertion in this helper leaves only Open, not the test that called it.
    ASSERT_EQ(h.Status(), OperationStatus::Succeeded) << h.Error();
    rt.Step();
    // The panel's object is inactive in the scene, so the search has to include inactive objects.
    panel = rt.FindObjectOfType<Takehome>(true);
    ASSERT_NE(panel, nullptr);
  }
  // The single caption runs from 0.1 s to 5 s, longer than the 1 s and 2 s clips used with it. A
  // caption that goes away at a narration's end was therefore cleared, not timed out. Its text
  // names clip and language, as in "n0 es".
  void AddClip(const std::string& key, float seconds) {
    rt.AddAsset(key, std::make_shared<AudioClip>(key + ".wav", seconds));
    for (auto* l : kLanguages)
      rt.AddAsset(key + "_" + l,
                  std::make_shared<TextAsset>("1\n00:00:00,100 --> 00:00:05,000\n" + key + " " + l + "\n"));
  }
  void Show() { rt.FindPath("/Canvas/TakeHome")->SetActive(true); }
  GameObject* Obj(const std::string& path) const { return rt.FindPath(path); }
  AudioSource* Source(const std::string& name) const { return Obj("/Narrations/" + name)->GetComponent<AudioSource>(); }
  bool Shown(const std::string& path) const { return Obj(path)->activeInHierarchy(); }
  std::string Caption() const { return Obj("/Canvas/WhiteSub")->GetComponent<Text>()->text(); }
  // Steps until done() holds; seconds taken, or -1 after `limit`.
  double StepUntil(const std::function<bool()>& done, double limit = 10) {
    // The runtime steps before the condition is asked, so success gives a time above 0 even when
    // the condition already held. That is why callers can test for a result greater than 0.
    const double start = rt.time();
    while (rt.time() - start < limit) {
      rt.Step();
      if (done()) return rt.time() - start;
    }
    return -1;
  }

  Runtime rt;
  std::vector<std::string> errors;
  // Null until Open has found the panel.
  Takehome* panel = nullptr;
};

TEST_F(TakehomeTest, IntroductionThenCardZeroWithEveryLineIncludingTheOneAtTheNarrationsEnd) {
  Open();
  Show();
  EXPECT_EQ(panel->currentCardNum, 0);
  for (int k = 0; k < 3; ++k) EXPECT_FALSE(Shown("/Canvas/TakeHome/Card" + std::to_string(k)));
  EXPECT_TRUE(Source("Intro")->isPlaying()) << "its clip is there: it starts at once";

  // The introduction lasts 1 s. A time-out gives -1 and fails this check too.
  ASSERT_GT(StepUntil([&] { return Shown("/Canvas/TakeHome/Card0"); }), 0.9);
  EXPECT_FALSE(Source("Intro")->isPlaying());
  EXPECT_TRUE(Source("N0")->isPlaying()) << "card 0's narration starts with the card";
  // Seconds after the narration's start at which the card is opaque and each line and the next
  // button show. A line fades in over 1 s once the narration has passed its time; ti = 0 at the
  // first check.
  const double started = rt.time();
  // Holds the first time each thing was seen. One that never appears reads as 0 below, which fails
  // the ranges for the card and the three lines.
  std::map<std::string, double> at;
  for (int i = 0; i < 4 * 30 && at.size() < 5; ++i) {
    rt.Step();
    if (!at.count("opaque") && GetUiAlpha(*Obj("/Canvas/TakeHome/Card0")) >= 1) at["opaque"] = rt.time() - started;
    for (const char* o : {"L0", "L1", "L2", "Next"})
      if (!at.count(o) && Shown(std::string("/Canvas/TakeHome/Card0/") + o)) at[o] = rt.time() - started;
  }
  EXPECT_NEAR(at["opaque"], 0.5, 0.05);
  // A line shows at a check, not at its exact time: ti = 0 comes 0.2 s in and ti = 1.0 at 1.2 s.
  EXPECT_NEAR(at["L0"], 0.2, 0.05);
  EXPECT_NEAR(at["L1"], 1.2, 0.05);
  EXPECT_GE(at["L2"], 2.0) << "after the narration ended, its time back at 0";
  EXPECT_LT(at["L2"], 2.3);
  // Exact equality is right here, as both times are taken in the same step.
  EXPECT_EQ(at["Next"], at["L2"]) << "with the buttons";
  // The loop stops in the step that shows the last line, so its fade has not moved yet. The 1.05 s
  // that follow cover the whole 1 s fade.
  EXPECT_FLOAT_EQ(GetUiAlpha(*Obj("/Canvas/TakeHome/Card0/L2")), 0);
  rt.RunSeconds(1.05);
  EXPECT_FLOAT_EQ(GetUiAlpha(*Obj("/Canvas/TakeHome/Card0/L2")), 1);
  // errors[0] is read only when the check fails, so an empty list is never indexed.
  EXPECT_TRUE(errors.empty()) << errors[0];
}

TEST_F(TakehomeTest, CaptionsFollowTheChosenLanguageAndTheLineIsEmptiedNotHiddenAtTheEnd) {
  struct Case {
    const char* saved;
    const char* suffix;
  } cases[] = {{"English", "en"}, {"Español", "es"}, {"中文", "zh"}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.saved);
    // From the second pass on, the language changes after the scene was loaded, so the panel has
    // to take it up when it is shown again.
    LocalStore::Get().SetString("SAVEDLANGUAGE", c.saved);
    // The scene is loaded in the first pass only; later passes reuse the same panel after
    // resetQuiz.
    if (!panel) Open();
    Show();
    // Half a second is past the caption's start at 0.1 s and before the introduction's end at 1 s.
    rt.RunSeconds(0.5);
    EXPECT_EQ(Caption(), std::string("intro ") + c.suffix);
    ASSERT_GT(StepUntil([&] { return Source("N0")->isPlaying(); }), 0);
    rt.RunSeconds(0.5);
    EXPECT_EQ(Caption(), std::string("n0 ") + c.suffix);
    ASSERT_GT(StepUntil([&] { return Shown("/Canvas/TakeHome/Card0/Next"); }), 0);
    EXPECT_EQ(Caption(), "");
    EXPECT_TRUE(Shown("/Canvas/WhiteSub"));
    panel->resetQuiz();
    rt.Step();
    EXPECT_FALSE(Shown("/Canvas/TakeHome"));
  }
}

TEST_F(TakehomeTest, NextAndPreviousChangeCardsAndNumbersOutsideTheCardsAreIgnored) {
  Open();
  Show();
  // Next appears when the narration has ended, so the card is settled before the changes below.
  ASSERT_GT(StepUntil([&] { return Shown("/Canvas/TakeHome/Card0/Next"); }), 0);

  panel->Prev_Btn();
  // The coroutine is started directly because the buttons cannot ask for cards -1 or 3.
  panel->StartCoroutine(panel->AnimateCard(-1));
  panel->StartCoroutine(panel->AnimateCard(3));
  // A card change fades the old card for 1 s, so a wrong change would show by now.
  rt.RunSeconds(1.5);
  EXPECT_EQ(panel->currentCardNum, 0) << "previous on card 0, and cards -1 and 3, do nothing";
  EXPECT_TRUE(Shown("/Canvas/TakeHome/Card0"));
  EXPECT_FLOAT_EQ(GetUiAlpha(*Obj("/Canvas/TakeHome/Card0")), 1);

  panel->Next_Btn();
  EXPECT_TRUE(Source("N1")->isPlaying()) << "the next narration starts at once";
  EXPECT_FALSE(Shown("/Canvas/TakeHome/Card1/L0")) << "its card's lines start hidden";
  rt.RunSeconds(0.5);
  // A second press during the change restarts the narration and runs the change again.
  panel->Next_Btn();
  // Without the restart the narration would be about 0.5 s in.
  EXPECT_LT(Source("N1")->time(), 0.05f);
  const double second = rt.time();
  // The first press came 0.5 s before `second` and the old card takes 1 s to fade, which leaves
  // 0.5 s.
  EXPECT_NEAR(StepUntil([&] { return Shown("/Canvas/TakeHome/Card1"); }), 0.5, 0.05) << "by the first change";
  EXPECT_FALSE(Shown("/Canvas/TakeHome/Card0")) << "hidden after its 1 s fade";
  StepUntil([&] { return GetUiAlpha(*Obj("/Canvas/TakeHome/Card1")) >= 1; });
  // Card 1 appears 0.5 s after the second press, but its fade starts over at 1 s and takes another
  // 1 s, so it is opaque at 2 s.
  EXPECT_NEAR(rt.time() - second, 2.0, 0.05) << "the second change fades it in again from 1 s after its press";
  EXPECT_EQ(panel->currentCardNum, 1);
  EXPECT_EQ(Caption(), "n1 en") << "the captions of the narration that goes on are not stopped by the one that ended";

  ASSERT_GT(StepUntil([&] { return Shown("/Canvas/TakeHome/Card1/Prev"); }), 0);
  panel->Prev_Btn();
  EXPECT_TRUE(Source("N0")->isPlaying());
  // The narration changes at the press, while the card number is waited for. Once it reads 0, card
  // 1 must already be hidden.
  ASSERT_GT(StepUntil([&] { return panel->currentCardNum == 0; }), 0);
  EXPECT_FALSE(Shown("/Canvas/TakeHome/Card1"));
}

TEST_F(TakehomeTest, ACardWithoutANarrationKeepsItsLinesAndNeverPlaysTheIntroduction) {
  // Ten cards, one narrated: card 8's narration would be at the introduction's index.
  Open(10, 1);
  Show();
  ASSERT_GT(StepUntil([&] { return Shown("/Canvas/TakeHome/Card0/Next"); }), 0);
  for (int k = 1; k <= 8; ++k) {
    panel->Next_Btn();
    // Just over the 1 s change, so each card has settled before the next press.
    rt.RunSeconds(1.1);
    EXPECT_EQ(panel->currentCardNum, k);
    EXPECT_FALSE(Source("Intro")->isPlaying()) << "card " << k;
  }
  // Lines are hidden in favour of a narration that will show them. Without one they would never
  // come back, so they must stay visible.
  EXPECT_TRUE(Shown("/Canvas/TakeHome/Card8/L0")) << "shown as the scene made it";
  EXPECT_TRUE(Shown("/Canvas/TakeHome/Card8/L2"));
}

TEST_F(TakehomeTest, HidingThePanelStopsItsNarrationAndCaptions) {
  Open();
  Show();
  ASSERT_GT(StepUntil([&] { return Source("N0")->isPlaying(); }), 0);
  rt.RunSeconds(0.5);
  EXPECT_NE(Caption(), "");
  panel->resetQuiz();
  // One step is enough for the hidden panel to stop its sound and empty its caption.
  rt.Step();
  EXPECT_FALSE(Source("N0")->isPlaying());
  EXPECT_EQ(Caption(), "");
  // Shown again, it starts over from the introduction with every card hidden.
  Show();
  EXPECT_TRUE(Source("Intro")->isPlaying());
  EXPECT_FALSE(Shown("/Canvas/TakeHome/Card0"));
}

TEST_F(TakehomeTest, ANarrationWithoutItsClipWaitsForIt) {
  Open();
  // Removed before the panel is shown, so the narration has nothing to start with.
  Source("Intro")->SetClip(nullptr);
  Show();
  // Three times the introduction's usual length: a missing clip must not count as one that has
  // ended.
  rt.RunSeconds(3);
  EXPECT_FALSE(Shown("/Canvas/TakeHome/Card0"));
  auto clip = std::make_shared<AudioClip>("late.wav", 0.5f);
  // SetClip gets a bare pointer. The local shared_ptr goes before the runtime does, so the
  // registered asset is what keeps the clip alive.
  rt.AddAsset("late", clip);
  Source("Intro")->SetClip(clip.get());
  // The 0.5 s clip, plus the time until the panel notices that it has arrived and that it has
  // ended.
  EXPECT_NEAR(StepUntil([&] { return Shown("/Canvas/TakeHome/Card0"); }), 0.8, 0.25);
}

}  // namespace
