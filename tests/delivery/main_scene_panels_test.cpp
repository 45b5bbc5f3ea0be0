// The shipped main scene's delivery panels: the scene loads through the scene checks, sets
// every twin, and a user gets from the probe to the language screen by its buttons.
#include <fstream>
#include <sstream>

#include "delivery/Autotranswhenupdatecompleted.h"
#include "delivery/UpdateChecker.h"
#include "delivery/UpdateDownloader.h"
#include "tests/delivery/delivery_fixture.h"

namespace delivery_test {
namespace {

// Loads the shipped main scene text into the fixture's runtime and drives its delivery panels by
// pressing their real buttons. The constructor reads the file, and each test calls Load before it
// uses the checker or downloader. Network and asset doubles are programmed before the step that
// will read them, and the runtime's clock is then run forward. Shown and Text read a panel on both
// /Canvas and /CanvasLand and expect the twins to agree, while Tap presses only on the canvas in
// use.
class MainScenePanelsTest : public DeliveryFixture {
 protected:
  MainScenePanelsTest() {
    std::ifstream in(std::string(WARD360_SOURCE_DIR) + "/content/main/Main.scene.json");
    std::stringstream text;
    text << in.rdbuf();
    scene = text.str();
  }
  // The whole scene, with its splash and both canvases; the screen starts portrait.
  void Load() {
    auto h = rt.LoadScene({"Main", "content/main/Main.scene.json", scene});
    // The load is completed by stepping the runtime, so the status is read only after this step.
    rt.Step();
    ASSERT_EQ(h.Status(), engine::OperationStatus::Succeeded) << h.state()->error;
    rt.Step();
    checker = rt.FindObjectOfType<UpdateChecker>(true);
    downloader = rt.FindObjectOfType<UpdateDownloader>(true);
    ASSERT_NE(checker, nullptr);
    ASSERT_NE(downloader, nullptr);
  }
  // A button of the canvas the screen shows (the other twin is inactive).
  void Tap(const std::string& path) {
    auto* land = rt.FindPath("/CanvasLand");
    ASSERT_NE(land, nullptr);
    // With the landscape canvas inactive, "SizeWarning/DownloadButton" becomes
    // "/Canvas/SizeWarning/DownloadButton".
    std::string full = (land->activeSelf() ? "/CanvasLand/" : "/Canvas/") + path;
    auto* o = rt.FindPath(full);
    ASSERT_NE(o, nullptr) << full;
    // Checks the parents too, so a tap on a button inside a hidden panel fails the test instead of
    // pressing it.
    ASSERT_TRUE(o->activeInHierarchy()) << full;
    auto* b = o->GetComponent<engine::Button>();
    ASSERT_NE(b, nullptr) << full;
    b->Press();
  }
  // Compares activeSelf, not activeInHierarchy, because one twin's canvas is inactive and would
  // make its panel look hidden. A missing twin is a test failure and reads as not shown.
  bool Shown(const std::string& panel) {
    auto* p = rt.FindPath("/Canvas/" + panel);
    auto* l = rt.FindPath("/CanvasLand/" + panel);
    EXPECT_TRUE(p && l) << panel;
    if (!p || !l) return false;
    EXPECT_EQ(p->activeSelf(), l->activeSelf()) << panel;
    return p->activeSelf();
  }
  // The portrait text is returned once both twins have been compared; a missing object fails the
  // test and gives an empty string.
  std::string Text(const std::string& path) {
    auto* p = rt.FindPath("/Canvas/" + path);
    auto* l = rt.FindPath("/CanvasLand/" + path);
    EXPECT_TRUE(p && l) << path;
    if (!p || !l) return {};
    EXPECT_EQ(p->GetComponent<engine::Text>()->text(), l->GetComponent<engine::Text>()->text()) << path;
    return p->GetComponent<engine::Text>()->text();
  }

  std::string scene;
  // Both pointers are null until Load finds the components in the scene.
  UpdateChecker* checker = nullptr;
  UpdateDownloader* downloader = nullptr;
};

TEST_F(MainScenePanelsTest, EveryFieldAndTwinIsSetAndEveryPanelStartsHidden) {
  Load();
  for (auto* arr :
       {&checker->CheckingUpdateUI, &checker->NetworkErrorUI, &checker->InternetConnectionUI, &checker->ICCfailedUI}) {
    ASSERT_EQ(arr->size(), 2u);
    EXPECT_EQ((*arr)[0]->name(), (*arr)[1]->name());
    // A search limited to position 0 is a prefix test: entry 0 must be the portrait panel and
    // entry 1 the landscape one.
    EXPECT_EQ((*arr)[0]->path().rfind("/Canvas/", 0), 0u);
    EXPECT_EQ((*arr)[1]->path().rfind("/CanvasLand/", 0), 0u);
  }
  EXPECT_EQ(checker->updateDownloader, downloader);
  auto& d = *downloader;
  // The fields are held as the common base Component, so that texts and the percent bars fit one
  // table.
  std::pair<engine::Component*, engine::Component*> texts[] = {
      {d.DownsizeText, d.DownsizeTextLand},
      {d.RemainWarningHelpText, d.RemainWarningHelpTextLand},
      {d.RemainSpaceWarningText, d.RemainSpaceWarningTextLand},
      {d.percentText, d.percentTextLand},
      {d.percentBarStatus, d.percentBarStatusLand},
      {d.CurrentDownloadedSizeText, d.CurrentDownloadedSizeTextLand},
      {d.DownRemainTimeText, d.DownRemainTimeTextLand},
  };
  for (auto& [p, l] : texts) {
    ASSERT_TRUE(p && l);
    // For "/Canvas/A/B" and "/CanvasLand/A/B" both sides become "/A/B", which proves that a pair
    // sits at the same place in its canvas.
    EXPECT_EQ(p->gameObject().path().substr(7), l->gameObject().path().substr(11));  // "/Canvas" and "/CanvasLand"
  }
  std::pair<engine::GameObject*, engine::GameObject*> panels[] = {
      {d.UpdatableSizeWarningUI, d.UpdatableSizeWarningUILand}, {d.RemainSpaceSizeUI, d.RemainSpaceSizeUILand},
      {d.DownLoadingShowUI, d.DownLoadingShowUILand},           {d.UpdateCompletedUI, d.UpdateCompletedUILand},
      {d.LanuageSelectionUI, d.LanuageSelectionUILand},
  };
  for (auto& [p, l] : panels) {
    ASSERT_TRUE(p && l);
    EXPECT_EQ(p->name(), l->name());
    EXPECT_FALSE(p->activeSelf());
    EXPECT_FALSE(l->activeSelf());
  }
  for (auto* p : {d.UpdateCompletedUI, d.UpdateCompletedUILand}) {
    auto* auto_ = p->GetComponent<Autotranswhenupdatecompleted>();
    ASSERT_NE(auto_, nullptr);
    EXPECT_EQ(auto_->updateDownloader, downloader);
  }
  EXPECT_NE(d.checkLang, nullptr);
  EXPECT_TRUE(d.scene_catalog_viewer_level.RuntimeKeyIsValid());
  EXPECT_FALSE(d.LabelForBundleDown.empty());
}

TEST_F(MainScenePanelsTest, AUserGetsFromTheProbeToTheLanguageScreenByTheButtons) {
  network->SetReachability(engine::NetworkReachability::NotReachable);
  assets->downloadSize = 31457280;
  assets->download.afterSeconds = 2;
  Load();
  checker->CheckUpdate();
  EXPECT_TRUE(Shown("InternetConnection"));
  // The wait without a network lasts three seconds before the failure panel replaces this one.
  rt.RunSeconds(3.1);
  ASSERT_TRUE(Shown("ICCfailed"));

  network->SetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
  Tap("ICCfailed/RetryButton");
  // Three seconds of waiting plus the 0.1 s headless reply bring the catalog step within 3.3 s.
  rt.RunSeconds(3.3);
  EXPECT_TRUE(Shown("CheckingUpdate"));
  // Long enough for the four-second ready timer, which started with the catalog step.
  rt.RunSeconds(4);
  ASSERT_TRUE(Shown("SizeWarning"));
  EXPECT_FALSE(Shown("CheckingUpdate"));
  // 31457280 bytes divided by 1,000,000 is 31.457, cut to one decimal; rounding would have given
  // 31.5.
  EXPECT_EQ(Text("SizeWarning/DownSize"), "31.4MB");

  // 20 MB free is less than the 31.4 MB to download, so the tap must lead to the space warning.
  engine::DiskSpace::SetOverride(20);
  Tap("SizeWarning/DownloadButton");
  ASSERT_TRUE(Shown("RemainSpace"));
  EXPECT_EQ(Text("RemainSpace/Available"), "20MB\nAvailable");
  engine::DiskSpace::SetOverride(2000);
  Tap("RemainSpace/RetryButton");
  // The tap is needed again because Retry leads back to the size warning and does not start the
  // download.
  Tap("SizeWarning/DownloadButton");
  EXPECT_TRUE(Shown("Downloading"));
  // The progress is set by hand on the double's handle, and the step lets the downloader show it.
  assets->lastDownload.state()->percentComplete = 0.5f;
  rt.Step();
  EXPECT_EQ(Text("Downloading/Percent"), "50%");
  // Half of 31.457 is 15.73; both numbers are cut to whole megabytes, giving 15 and 31.
  EXPECT_EQ(Text("Downloading/Size"), "15/31MB");
  rt.RunSeconds(2.1);
  EXPECT_TRUE(Shown("UpdateCompleted"));
  // No tap here: the completed panel gives way to the language screen by itself.
  rt.RunSeconds(3.1);
  EXPECT_TRUE(Shown("LanguageSelection"));
  EXPECT_EQ(LogCount("SetSubtitleToggle=========xxx"), 1);
}

TEST_F(MainScenePanelsTest, TheNetworkErrorPanelRetriesTheCatalogStep) {
  assets->check = {0, true};
  Load();
  // Enters at the catalog step directly, so no probe time has to be run first.
  checker->AfterCheckingConnection();
  rt.RunSeconds(4.1);  // the ready timer fires behind the error
  ASSERT_TRUE(Shown("NetworkError"));
  // The timer alone must not hand over: the size is asked for only once the catalog step has
  // succeeded as well.
  EXPECT_TRUE(assets->sizeQueries.empty());
  // Set before the tap, since the retry starts the catalog check with whatever the double holds
  // then.
  assets->check = {0, false};
  Tap("NetworkError/RetryButton");
  EXPECT_FALSE(Shown("NetworkError"));
  rt.RunSeconds(0.5);
  EXPECT_FALSE(Shown("CheckingUpdate"));  // the first pass's timer already fired: at once
  EXPECT_EQ(assets->sizeQueries.size(), 1u);
}

}  // namespace
}  // namespace delivery_test
