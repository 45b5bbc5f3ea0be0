// The catalog viewer's scene buttons, locked buttons, settings menu and start-up loader.
#include "delivery/CatalogViewHiddenMenu.h"
#include "delivery/LockButtonAction.h"
#include "delivery/ReturnToCatalog.h"
#include "delivery/SceneMenuButtonAction.h"
#include "delivery/UIManager.h"
#include "platform/device.h"
#include "tests/delivery/delivery_fixture.h"

namespace delivery_test {
namespace {

// Row tests share one pattern: Row() builds the buttons, a step of the runtime lets the row read
// the saved progress, and the test then presses scenes and looks at the store, the recorded scene
// loads and the failure text. The recorded loads add up over a test, so later counts include
// earlier presses.
class SceneButtonsTest : public DeliveryFixture {
 protected:
  // A row of n entries; scene k begins at video sceneNumbers[k].
  SceneMenuButtonAction& Row(std::vector<int> sceneNumbers) {
    // Another scene is created on each call, so a test that loops over cases gets a fresh row each
    // time. The returned row belongs to its game object, not to the fixture.
    auto& root = rt.CreateScene("CatalogViewer").CreateRoot("Row");
    auto& row = root.AddComponent<SceneMenuButtonAction>();
    row.sceneNumber = std::move(sceneNumbers);
    // Entry k of all three lists describes the same scene, so they are filled to the same length.
    for (size_t k = 0; k < row.sceneNumber.size(); ++k) {
      row.numBtns.push_back(&root.CreateChild("Num" + std::to_string(k)));
      row.lockBtns.push_back(&root.CreateChild("Lock" + std::to_string(k)));
    }
    row.scene_content_level.key = "ContentA";
    row.failureText = &root.CreateChild("Failure").AddComponent<engine::Text>();
    // Hidden at first, so that finding it active later proves the row reported something.
    row.failureText->gameObject().SetActive(false);
    return row;
  }
};

TEST_F(SceneButtonsTest, EachSceneIsUsableOnceTheProgressReachesItsOwnFirstVideo) {
  // A scene is usable when the progress is at least its own number, whatever its neighbours hold.
  // With progress 12 and first videos 1, 5, 12, 30, 8, scenes 1, 2, 3 and 5 open while scene 4, at
  // 30, stays locked. Without saved progress even scene 1 is locked.
  struct Case {
    std::optional<int> progress;
    std::vector<bool> usable;  // scenes 1 to 9
  } cases[] = {
      {std::nullopt, {false, false, false, false, false, false, false, false, false}},
      {1, {true, false, false, false, false, false, false, false, false}},
      {12, {true, true, true, false, true, false, false, false, false}},  // entries need not ascend
  };
  for (auto& c : cases) {
    // The previous case left a progress of 99 behind, which would unlock scenes in the next one.
    store().DeleteAll();
    if (c.progress) store().SetInt("PROGRESSED_VIDEO_NUM", *c.progress);
    auto& row = Row({0, 1, 5, 12, 30, 8, 40, 50, 60, 70});
    // The row reads the progress during this step, so the store has to be filled before it.
    rt.Step();
    for (int k = 1; k <= 9; ++k) {
      EXPECT_EQ(row.numBtns[k]->activeSelf(), c.usable[k - 1]) << k;
      EXPECT_EQ(row.lockBtns[k]->activeSelf(), !c.usable[k - 1]) << k;
    }
    // Both objects of entry 0 were created active and still are, so the row neither shows nor
    // hides them.
    EXPECT_TRUE(row.numBtns[0]->activeSelf() && row.lockBtns[0]->activeSelf()) << "entry 0 is the scene's";
    // 99 lies beyond the last scene's 70, so scene 9 would open here if the row read the progress
    // again.
    store().SetInt("PROGRESSED_VIDEO_NUM", 99);
    rt.Step();
    EXPECT_EQ(row.numBtns[9]->activeSelf(), c.usable[8]) << "computed once, when the row first runs";
  }
}

TEST_F(SceneButtonsTest, AShortRowShowsTheEntriesItHasAndSaysWhatIsMissing) {
  store().SetInt("PROGRESSED_VIDEO_NUM", 3);
  // Four entries mean entry 0 and scenes 1 to 3. Progress 3 reaches scene 2, which begins at 2,
  // but not scene 3, which begins at 9. The ten entries asked for are entry 0 and scenes 1 to 9.
  auto& row = Row({0, 1, 2, 9});
  rt.Step();
  EXPECT_TRUE(row.numBtns[2]->activeSelf());
  EXPECT_TRUE(row.lockBtns[3]->activeSelf());
  // An assertion that ends the test, because the next line reads the first log entry.
  ASSERT_FALSE(logs.empty());
  EXPECT_NE(logs[0].find("needs 10 entries in sceneNumber, numBtns and lockBtns; has 4"), std::string::npos) << logs[0];
}

TEST_F(SceneButtonsTest, AButtonOpensTheContentAtItsVideoAndAFailedLoadUndoesItsWrites) {
  // An older saved video, so that the 5 expected below shows it was replaced.
  store().SetInt("SAVED_VIDEO_NUMBER", 7);
  auto& row = Row({0, 3, 5, 12, 30, 8, 40, 50, 60, 70});
  rt.Step();
  row.GotospecialScene(2);
  // Read before any step: the press itself writes the keys, ahead of the end of the load. Scene 2
  // gives sceneNumbers[2], which is 5.
  EXPECT_EQ(store().GetInt("SAVED_VIDEO_NUMBER"), 5);
  EXPECT_EQ(store().GetInt("CV_DIRECTO_CONTENT"), 1);
  EXPECT_EQ(assets->sceneLoads, std::vector<std::string>{"ContentA"});
  EXPECT_EQ(assets->sceneLoadPriorities, std::vector<int>{100});
  rt.Step();
  EXPECT_EQ(LogCount("ContentA successfully loaded."), 1);

  // The second press overwrites 5 with 3, and the failure puts back 5 rather than the 7 from the
  // start, so the values to restore are taken anew at each press.
  assets->sceneLoad.fails = true;
  row.GotospecialScene(1);
  EXPECT_EQ(store().GetInt("SAVED_VIDEO_NUMBER"), 3);
  rt.Step();
  EXPECT_EQ(store().GetInt("SAVED_VIDEO_NUMBER"), 5) << "the video saved before the press";
  EXPECT_EQ(store().GetInt("CV_DIRECTO_CONTENT"), 1);
  EXPECT_TRUE(row.failureText->gameObject().activeSelf());
  EXPECT_FALSE(row.failureText->text().empty());

  store().DeleteKey("SAVED_VIDEO_NUMBER");
  store().DeleteKey("CV_DIRECTO_CONTENT");
  row.GotospecialScene(3);
  rt.Step();
  // HasKey is needed here because reading an absent key as a number could not tell it from a
  // restored value.
  EXPECT_FALSE(store().HasKey("SAVED_VIDEO_NUMBER")) << "a key that was absent is absent again";
  EXPECT_FALSE(store().HasKey("CV_DIRECTO_CONTENT"));

  // Scenes run from 1 to 9, so 10 is just past the end. The three loads counted are those of the
  // earlier presses for scenes 2, 1 and 3.
  row.GotospecialScene(10);  // no such scene: nothing is written or loaded
  EXPECT_EQ(assets->sceneLoads.size(), 3u);
  EXPECT_FALSE(store().HasKey("SAVED_VIDEO_NUMBER"));
}

// A content that is no longer in the cache downloads before it opens: the row says so meanwhile,
// in the interface language, and a second press starts nothing.
TEST_F(SceneButtonsTest, AContentThatTakesTimeToOpenSaysSoUntilItOpensOrFails) {
  // Language 1 gives the Spanish wording expected below.
  store().SetInt("deviceLang", 1);
  auto& row = Row({0, 3, 5, 12, 30, 8, 40, 50, 60, 70});
  rt.Step();
  // The load takes one second and then fails, which leaves time to see the progress text first.
  assets->sceneLoad = {1.0, true};
  row.GotospecialScene(2);
  // This press comes while the first load is still open, so the count of loads must stay at 1.
  row.GotospecialScene(3);
  rt.Step();
  EXPECT_TRUE(row.failureText->gameObject().activeSelf());
  EXPECT_EQ(row.failureText->text(), "Abriendo el contenido… 0%");
  EXPECT_EQ(assets->sceneLoads.size(), 1u);
  rt.RunSeconds(1.1);
  EXPECT_TRUE(row.failureText->gameObject().activeSelf());
  // Progress and failure share one text object, so being active is not enough: the words must have
  // changed too.
  EXPECT_EQ(row.failureText->text().find("Abriendo"), std::string::npos) << "the failure replaces it";
}

TEST_F(DeliveryFixture, TheWayBackToTheCatalogSaysWhyItFailedAndCanBeTriedAgain) {
  auto& root = rt.CreateScene("TakeHome").CreateRoot("Back");
  auto& back = root.AddComponent<ReturnToCatalog>();
  back.failureText = &root.CreateChild("Failure").AddComponent<engine::Text>();
  back.failureText->gameObject().SetActive(false);
  rt.Step();
  // The failure arrives with a later step, not inside Return(), which leaves a moment in which a
  // second press can be tried.
  assets->sceneLoad.fails = true;
  back.Return();
  back.Return();  // a second press while the first load runs starts nothing
  EXPECT_EQ(assets->sceneLoads, std::vector<std::string>{"CatalogViewer"});
  rt.Step();
  EXPECT_TRUE(back.failureText->gameObject().activeSelf());
  EXPECT_FALSE(back.failureText->text().empty());
  assets->sceneLoad.fails = false;
  back.Return();
  // Checked without a step, so the message goes at the press and does not wait for the new load to
  // end.
  EXPECT_FALSE(back.failureText->gameObject().activeSelf()) << "trying again hides the old message";
  EXPECT_EQ(assets->sceneLoads.size(), 2u);
}

TEST_F(SceneButtonsTest, ALockedButtonExplainsWhenTouchedOrPointedAt) {
  auto& root = rt.CreateScene("CatalogViewer").CreateRoot("Canvas");
  root.AddComponent<engine::Canvas>();
  auto& locked = root.CreateChild("Locked");
  locked.AddComponent<engine::Image>();
  locked.AddComponent<engine::Button>();
  auto& lock = locked.AddComponent<LockButtonAction>();
  auto& label = locked.CreateChild("Label").AddComponent<engine::Text>();
  label.SetText("3");
  rt.Step();
  // Starting up leaves the label alone; the explanation replaces it only after a touch or a
  // pointer.
  EXPECT_EQ(label.text(), "3");
  lock.clickEvents();
  EXPECT_EQ(label.text(), "Complete the previous\nscene to unlock");
  EXPECT_EQ(label.fontSize(), 70);
  // The number is put back so that the pointer check cannot pass on the text left by the touch.
  label.SetText("3");
  engine::PointerEventData e;
  engine::SendPointerEnter(locked, e);  // a gaze or a mouse resting on it
  rt.Step();
  EXPECT_EQ(label.text(), "Complete the previous\nscene to unlock");
}

// The constructor builds the menu with its cards, spheres, captions and switch and steps once, so
// each test begins with a menu that has already started. The two pointers refer to components
// owned by the scene.
class SettingsMenuTest : public DeliveryFixture {
 protected:
  SettingsMenuTest() {
    auto& scene = rt.CreateScene("CatalogViewer");
    auto& root = scene.CreateRoot("Menu");
    box = &root.AddComponent<engine::BoxCollider>();
    menu = &root.AddComponent<CatalogViewHiddenMenu>();
    menu->hiddenMenu = &root.CreateChild("Panel");
    for (auto* n : {"Title", "Language"}) menu->hiddenMenu->CreateChild(n).AddComponent<engine::Text>();
    for (auto* n : {"CardA", "CardB"}) menu->catalogprefabs.push_back(&scene.CreateRoot(n));
    for (auto* n : {"BlackSphere", "RedSphere"}) scene.CreateRoot(n).AddComponent<engine::Renderer>();
    menu->blacsphere = scene.FindPath("/BlackSphere");
    menu->redsphere = scene.FindPath("/RedSphere");
    for (auto* n : {"CaptionsA", "CaptionsB"})
      menu->catalog_subtitles.push_back(&root.CreateChild(n).AddComponent<engine::Text>());
    menu->tiptog = &root.CreateChild("Tips").AddComponent<engine::Toggle>();
    rt.Step();
  }
  engine::BoxCollider* box = nullptr;
  CatalogViewHiddenMenu* menu = nullptr;
};

TEST_F(SettingsMenuTest, OpensBehindTheRedSphereAndClosesBackToTheCards) {
  EXPECT_FALSE(menu->hiddenMenu->activeSelf());
  // Alpha is read on each child, since the panel's own state says nothing about how its texts are
  // drawn.
  for (auto& c : menu->hiddenMenu->children()) EXPECT_FLOAT_EQ(engine::GetUiAlpha(*c), 0) << c->name();
  box->SetEnabled(false);  // as the scene's opening control does
  menu->SelectAnyButton();
  EXPECT_FALSE(menu->catalogprefabs[0]->activeSelf());
  EXPECT_FALSE(menu->blacsphere->activeSelf());
  EXPECT_TRUE(menu->redsphere->activeSelf());
  // Read before any time passes: the sphere is switched on fully transparent, and its fade to 0.5
  // is over within the 0.6 seconds that follow.
  EXPECT_FLOAT_EQ(engine::GetMaterialAlpha(*menu->redsphere), 0);
  rt.RunSeconds(0.6);
  EXPECT_FLOAT_EQ(engine::GetMaterialAlpha(*menu->redsphere), 0.5f);
  menu->CloseMenubtn_click();
  EXPECT_TRUE(menu->catalogprefabs[1]->activeSelf());
  EXPECT_FALSE(menu->redsphere->activeSelf());
  // Closing resets the alpha at once instead of fading, so the next opening starts from
  // transparent again.
  EXPECT_FLOAT_EQ(engine::GetMaterialAlpha(*menu->redsphere), 0);
  // The test switched the collider off itself, so this proves that closing switches it back on.
  EXPECT_TRUE(box->enabled());
}

TEST_F(SettingsMenuTest, WritesTheCaptionLanguageTheCaptionsSwitchAndReadsTheTipsSwitch) {
  auto& dd = rt.activeScene()->CreateRoot("Dropdown").AddComponent<engine::Dropdown>();
  dd.AddOptions({"English", "Spanish", "Chinese"});
  // Index 2 is the third option. What reaches the captions and the store is its text, not the
  // index.
  dd.SetValue(2);
  menu->selectbtn_click(&dd);
  for (auto* t : menu->catalog_subtitles) EXPECT_EQ(t->text(), "Chinese");
  EXPECT_EQ(store().GetString("SAVEDLANGUAGE"), "Chinese");

  auto& captions = rt.activeScene()->CreateRoot("Captions").AddComponent<engine::Toggle>();
  menu->subTitleClick(&captions);
  // The default of -1 separates a stored 0 from a key that was not written.
  EXPECT_EQ(store().GetInt("IS_SUBTITLE_ON", -1), 0) << "off writes 0";
  captions.SetIsOn(true);
  menu->subTitleClick(&captions);
  EXPECT_EQ(store().GetInt("IS_SUBTITLE_ON"), 1);

  // The switch is on for stored values above zero, so 4 counts as on, while -1, 0 and a missing
  // key count as off.
  struct Case {
    std::optional<int> enabled;
    bool on;
  } cases[] = {{std::nullopt, false}, {0, false}, {-1, false}, {1, true}, {4, true}};
  for (auto& c : cases) {
    store().DeleteKey("Tips_Enabled");
    if (c.enabled) store().SetInt("Tips_Enabled", *c.enabled);
    // Set to the opposite first, so that tipClick() has to change it for the check to pass.
    menu->tiptog->SetIsOn(!c.on);
    menu->tipClick();
    EXPECT_EQ(menu->tiptog->isOn(), c.on) << c.enabled.value_or(-99);
  }
}

TEST_F(DeliveryFixture, StartUpLoaderShowsEachQuestionWithAPauseThenClosesItsPanel) {
  // Zero questions is the edge case: the loading panel must not be open after the first step, and
  // the black sphere must still be shown.
  for (int questions : {0, 2}) {
    auto& scene = rt.CreateScene("S" + std::to_string(questions));
    auto& root = scene.CreateRoot("Loader");
    auto& ui = root.AddComponent<UIManager>();
    ui.Blacsphere = &scene.CreateRoot("BlackSphere");
    ui.LoadingUI = &root.CreateChild("Loading");
    ui.LoadingUI->SetActive(false);
    ui.LoadingText = &ui.LoadingUI->AddComponent<engine::Text>();
    ui.UIItems.push_back(&root.CreateChild("Pregunta 1"));
    for (int q = 0; q < questions; ++q) ui.UIItems.push_back(&root.CreateChild("Pregunta 5"));
    for (auto* item : ui.UIItems) item->SetActive(false);
    rt.Step();
    EXPECT_EQ(ui.LoadingUI->activeSelf(), questions > 0);
    // Each question takes 0.2 seconds, and 0.05 is margin: two questions are given 0.45 seconds
    // and none 0.05.
    rt.RunSeconds(0.2 * questions + 0.05);
    EXPECT_FALSE(ui.LoadingUI->activeSelf());
    EXPECT_TRUE(ui.Blacsphere->activeSelf());
    EXPECT_EQ(ui.LoadingText->text(), "");
    EXPECT_FALSE(ui.UIItems[0]->activeSelf()) << "other items are left alone";
    for (int q = 1; q <= questions; ++q) EXPECT_TRUE(ui.UIItems[q]->activeSelf());
  }
}

}  // namespace
}  // namespace delivery_test
