// The main content download: size warning, free-space warning, progress, completion, failure
// and the way to the catalog viewer. Every check looks at both twins.
#include "delivery/Autotranswhenupdatecompleted.h"
#include "delivery/DeliveryFailure.h"
#include "delivery/DownloadRules.h"
#include "delivery/UpdateChecker.h"
#include "delivery/UpdateDownloader.h"
#include "languages/CheckLang.h"
#include "tests/delivery/delivery_fixture.h"

namespace delivery_test {
namespace {

// Drives one UpdateDownloader from size query to language screen or failure, against answers
// scripted in `assets`, and checks panels, texts, saved values and logs. The constructor builds a
// portrait and a landscape canvas, hangs a copy of each panel on both, and keeps the pairs as Twin
// and TwinText, whose readers fail the test when the two layouts differ. A test scripts the
// outcome first, calls Detect() so that a size is known, then Start_Download(), and moves time on
// with rt.Step() or rt.RunSeconds() before it reads the panels.
class UpdateDownloaderTest : public DeliveryFixture {
 protected:
  struct Twin {
    engine::GameObject *portrait, *land;
    // A mismatch is a non-fatal failure that names the panel; the portrait state is returned all
    // the same, so the caller's own check still runs.
    bool shown() const {
      EXPECT_EQ(portrait->activeSelf(), land->activeSelf()) << portrait->name();
      return portrait->activeSelf();
    }
  };
  struct TwinText {
    engine::Text *portrait, *land;
    std::string text() const {
      EXPECT_EQ(portrait->text(), land->text());
      return portrait->text();
    }
  };

  UpdateDownloaderTest() {
    auto& scene = rt.CreateScene("Main");
    auto& launcher = scene.CreateRoot("Launcher");
    d = &launcher.AddComponent<UpdateDownloader>();
    lang = &launcher.AddComponent<CheckLang>();
    auto& portrait = scene.CreateRoot("Canvas");
    auto& land = scene.CreateRoot("CanvasLand");
    // The pointers come in by reference, so one call fills the downloader's own two fields and
    // also returns the pair for the tests.
    auto twin = [&](const char* name, engine::GameObject*& p, engine::GameObject*& l) {
      p = &portrait.CreateChild(name);
      l = &land.CreateChild(name);
      // Both start hidden, so a panel found shown later was shown during the test.
      p->SetActive(false);
      l->SetActive(false);
      return Twin{p, l};
    };
    // Dereferences the panel, so the twin() call that fills that panel's field has to come before
    // it.
    auto text = [](engine::GameObject* panel, const char* name) {
      return &panel->CreateChild(name).AddComponent<engine::Text>();
    };
    sizeWarning = twin("SizeWarning", d->UpdatableSizeWarningUI, d->UpdatableSizeWarningUILand);
    d->DownsizeText = text(d->UpdatableSizeWarningUI, "DownSize");
    d->DownsizeTextLand = text(d->UpdatableSizeWarningUILand, "DownSize");
    d->RemainWarningHelpText = text(d->UpdatableSizeWarningUI, "HelpText");
    d->RemainWarningHelpTextLand = text(d->UpdatableSizeWarningUILand, "HelpText");
    freeSpace = twin("RemainSpace", d->RemainSpaceSizeUI, d->RemainSpaceSizeUILand);
    d->RemainSpaceWarningText = text(d->RemainSpaceSizeUI, "Available");
    d->RemainSpaceWarningTextLand = text(d->RemainSpaceSizeUILand, "Available");
    downloading = twin("Downloading", d->DownLoadingShowUI, d->DownLoadingShowUILand);
    d->percentText = text(d->DownLoadingShowUI, "Percent");
    d->percentTextLand = text(d->DownLoadingShowUILand, "Percent");
    d->percentBarStatus = &d->DownLoadingShowUI->CreateChild("Bar").AddComponent<engine::Image>();
    d->percentBarStatusLand = &d->DownLoadingShowUILand->CreateChild("Bar").AddComponent<engine::Image>();
    d->CurrentDownloadedSizeText = text(d->DownLoadingShowUI, "Size");
    d->CurrentDownloadedSizeTextLand = text(d->DownLoadingShowUILand, "Size");
    d->DownRemainTimeText = text(d->DownLoadingShowUI, "RemainTime");
    d->DownRemainTimeTextLand = text(d->DownLoadingShowUILand, "RemainTime");
    completed = twin("UpdateCompleted", d->UpdateCompletedUI, d->UpdateCompletedUILand);
    // Each twin gets its own timer component bound to the same downloader, so one completed
    // download sets two timers going. The language screen must still open once.
    for (auto* panel : {d->UpdateCompletedUI, d->UpdateCompletedUILand})
      panel->AddComponent<Autotranswhenupdatecompleted>().updateDownloader = d;
    language = twin("LanguageSelection", d->LanuageSelectionUI, d->LanuageSelectionUILand);
    failedPanel = twin("DownloadFailed", d->DownloadFailedUI, d->DownloadFailedUILand);
    d->DownloadFailedText = text(d->DownloadFailedUI, "Message");
    d->DownloadFailedTextLand = text(d->DownloadFailedUILand, "Message");
    // TwinText copies the pointers, so it can be filled only after both text fields are assigned.
    failedText = {d->DownloadFailedText, d->DownloadFailedTextLand};
    goOn = twin("GoOn", d->GoOnWithCachedUI, d->GoOnWithCachedUILand);
    // Detection stops before the size query when this key is empty, so every test that wants a
    // size depends on it.
    d->scene_catalog_viewer_level.key = "CatalogViewer";
    // The label that `assets` records in sizeQueries and downloads when the main content is asked
    // for.
    d->LabelForBundleDown = "main";
    d->checkLang = lang;
    sizeText = {d->DownsizeText, d->DownsizeTextLand};
    helpText = {d->RemainWarningHelpText, d->RemainWarningHelpTextLand};
    available = {d->RemainSpaceWarningText, d->RemainSpaceWarningTextLand};
    percent = {d->percentText, d->percentTextLand};
    megabytes = {d->CurrentDownloadedSizeText, d->CurrentDownloadedSizeTextLand};
    remaining = {d->DownRemainTimeText, d->DownRemainTimeTextLand};
    // Comes last, so that whatever runs in this first frame finds every field bound.
    rt.Step();
  }

  // Detect and let the size query answer.
  void Detect(int64_t size) {
    // Set before the call, because the query is answered from this value; the frame below delivers
    // the answer.
    assets->downloadSize = size;
    d->Download_Detect();
    rt.Step();
  }
  // The download fails with the catalog viewer's scene whole in the cache.
  void FailWithTheCatalogViewerCached() {
    // Zero bytes left to fetch is how a key counts as wholly cached.
    assets->sizeOfKey["CatalogViewer"] = 0;
    // The pair is the delay in seconds and whether the download fails: here it fails without
    // delay.
    assets->download = {0, true};
    Detect(31457280);
    d->Start_Download();
    rt.RunSeconds(0.2);
    EXPECT_TRUE(failedPanel.shown());
  }
  // Sets the running download's fraction and lets one frame show it.
  void Progress(float p) {
    // Needs a running download: call it after Start_Download() and a frame, and before the handle
    // is released at the end.
    assets->lastDownload.state()->percentComplete = p;
    rt.Step();
  }
  // Counts openings rather than visibility: CheckLang logs this line once for each
  // LanguageScreen() call, so a second opening over a visible screen still shows up.
  int LanguageScreens() const { return LogCount("SetSubtitleToggle=========xxx"); }

  UpdateDownloader* d = nullptr;
  CheckLang* lang = nullptr;
  Twin sizeWarning{}, freeSpace{}, downloading{}, completed{}, language{}, failedPanel{}, goOn{};
  TwinText failedText{}, sizeText{}, helpText{}, available{}, percent{}, megabytes{}, remaining{};
};

TEST_F(UpdateDownloaderTest, EverythingCachedGoesStraightToTheLanguageScreen) {
  Detect(0);
  // One query, for the main label: with nothing to fetch, the viewer's key is not asked about.
  EXPECT_EQ(assets->sizeQueries, std::vector<std::string>{"main"});
  EXPECT_FALSE(sizeWarning.shown());
  EXPECT_TRUE(language.shown());
  EXPECT_EQ(LanguageScreens(), 1);
  EXPECT_EQ(DebugCount("=====Download_Detect====="), 1);
  EXPECT_EQ(DebugCount("=====GetDownloadSizeAsync====="), 1);
}

TEST_F(UpdateDownloaderTest, ACatalogViewerWithoutAKeyStopsSilently) {
  d->scene_catalog_viewer_level.key.clear();
  // A size of 5000 would raise the size warning if the query were made, so the hidden panels below
  // mean something.
  Detect(5000);
  EXPECT_EQ(DebugCount("=====Download_Detect====="), 1);
  EXPECT_TRUE(assets->sizeQueries.empty());
  EXPECT_FALSE(sizeWarning.shown());
  EXPECT_FALSE(language.shown());
}

// Units are decimal and the one decimal place is cut, not rounded: 1999 bytes are 1.999 thousand
// and show as 1.9KB, 31457280 bytes are 31.457 million and show as 31.4MB. Below 1000 the plain
// byte count is shown.
TEST_F(UpdateDownloaderTest, TheSizeWarningShowsTheSizeAndWhatIsRequired) {
  struct Case {
    int64_t size;
    const char* text;
    const char* help;
  } cases[] = {{999, "999Byte", "999Byte\nRequired"},
               {1999, "1.9KB", "1.9KB\nRequired"},
               {31457280, "31.4MB", "31.4MB\nRequired"}};
  // The cases share one downloader and leave the warning open in between, so each detection must
  // also replace the previous texts.
  for (auto& c : cases) {
    Detect(c.size);
    EXPECT_TRUE(sizeWarning.shown());
    EXPECT_EQ(sizeText.text(), c.text);
    EXPECT_EQ(helpText.text(), c.help);
    EXPECT_EQ(d->downloadSize, c.size);
  }
  EXPECT_EQ(LanguageScreens(), 0);
}

TEST_F(UpdateDownloaderTest, FreeSpaceMustExceedTheSizeAndTheWarningLeadsBack) {
  // The override counts in megabytes: 250 equals the 250000000 bytes asked for, and equal is not
  // enough. With 251 the same download starts.
  engine::DiskSpace::SetOverride(250);
  Detect(250000000);
  d->Start_Download();
  EXPECT_FALSE(sizeWarning.shown());
  EXPECT_TRUE(freeSpace.shown());
  EXPECT_FALSE(downloading.shown());
  EXPECT_EQ(available.text(), "250MB\nAvailable");
  // The space check comes before any request, so a refused start leaves no download behind.
  EXPECT_TRUE(assets->downloads.empty());

  d->RetryDownloadButton();
  EXPECT_TRUE(sizeWarning.shown());
  EXPECT_FALSE(freeSpace.shown());

  engine::DiskSpace::SetOverride(251);
  d->Start_Download();
  EXPECT_FALSE(sizeWarning.shown());
  EXPECT_TRUE(downloading.shown());
  // The panel is up as soon as Start_Download() returns; the request is looked for after one more
  // frame.
  rt.Step();
  EXPECT_EQ(assets->downloads, std::vector<std::string>{"main"});
}

TEST_F(UpdateDownloaderTest, ProgressShowsPercentMegabytesBarAndRemainingTime) {
  assets->download.afterSeconds = -1;  // the test moves it
  // 345.6 million bytes give a total of 345 after truncation. At 0.2999 the done part is about
  // 103.6 and shows as 103; at 0.5 it is 172.8 and shows as 172.
  Detect(345600000);
  d->Start_Download();
  rt.Step();
  Progress(0.0f);
  EXPECT_EQ(percent.text(), "0%");
  EXPECT_EQ(megabytes.text(), "0/345MB");
  Progress(0.2999f);  // truncated, never rounded
  EXPECT_EQ(percent.text(), "29%");
  EXPECT_EQ(megabytes.text(), "103/345MB");
  EXPECT_FLOAT_EQ(d->percentBarStatus->fillAmount(), 0.2999f);
  EXPECT_FLOAT_EQ(d->percentBarStatusLand->fillAmount(), 0.2999f);
  EXPECT_EQ(remaining.text(), "");  // the first estimate comes after one interval
  // 0.5 at the end of the first second: the last interval's rate leaves 1 second.
  while (d->deltati + engine::Time::deltaTime() < 1) rt.Step();
  // The loop stops one frame short of the interval, so the frame inside Progress() completes it
  // with 0.5 already in place. Half was done in one second, so the other half needs one more.
  Progress(0.5f);
  EXPECT_EQ(remaining.text(), "about 1 seconds");
  // Unmoved for a second: the hour text.
  rt.RunSeconds(1.1);
  // A whole interval without movement gives a rate of zero, from which no time can be worked out,
  // so a fixed text stands in for the estimate.
  EXPECT_EQ(remaining.text(), "about 1 hour");
  EXPECT_EQ(percent.text(), "50%");
  EXPECT_EQ(megabytes.text(), "172/345MB");
}

TEST_F(UpdateDownloaderTest, ADownloadUnderOneMegabyteCountsAgainstOne) {
  assets->download.afterSeconds = -1;
  // 0.4 of a megabyte would truncate to a total of 0; the total is held at 1 instead, while the
  // done part stays 0 even at 0.99.
  Detect(400000);
  d->Start_Download();
  rt.Step();
  for (float p : {0.0f, 0.5f, 0.99f}) {
    Progress(p);
    EXPECT_EQ(megabytes.text(), "0/1MB");
  }
}

TEST_F(UpdateDownloaderTest, ACompletedDownloadShowsTheCompletedPanelThenTheLanguageScreenAfterThreeSeconds) {
  assets->downloadSize = 31457280;
  assets->download.afterSeconds = 2;
  Detect(31457280);
  d->Start_Download();
  // The download ends at about 2 seconds, so the panel's three seconds run out at about 5. The
  // checks below fall at 4.9, still waiting, and 5.2, moved on.
  rt.RunSeconds(2.1);
  EXPECT_FALSE(downloading.shown());
  EXPECT_TRUE(completed.shown());
  EXPECT_FALSE(d->isDownloadStart);
  EXPECT_FALSE(assets->lastDownload.IsValid());  // released once it ended
  rt.RunSeconds(2.8);
  EXPECT_FALSE(language.shown());
  rt.RunSeconds(0.3);
  EXPECT_FALSE(completed.shown());
  EXPECT_TRUE(language.shown());
  EXPECT_EQ(LanguageScreens(), 1);  // the second twin's timer finds its panel hidden
  // Long enough for any timer still pending to fire and be counted.
  rt.RunSeconds(5);
  EXPECT_EQ(LanguageScreens(), 1);
}

TEST_F(UpdateDownloaderTest, TheCompletedPanelHiddenWithinThreeSecondsDoesNotMoveOn) {
  assets->download.afterSeconds = 0;
  Detect(5000);
  d->Start_Download();
  rt.RunSeconds(0.2);
  ASSERT_TRUE(completed.shown());
  rt.RunSeconds(1);
  // Both twins are hidden because each has its own timer, and one left visible could still move
  // on.
  for (auto* o : {d->UpdateCompletedUI, d->UpdateCompletedUILand}) o->SetActive(false);
  // Together with the second already waited, this passes the three-second mark, so a timer that
  // ignored the hidden panel would have acted.
  rt.RunSeconds(3);
  EXPECT_FALSE(language.shown());
  EXPECT_EQ(LanguageScreens(), 0);
}

TEST_F(UpdateDownloaderTest, AFailedDownloadSaysWhyAndRetryResumesWithTheSizeAskedAgain) {
  assets->download = {1, true};
  // The raw message decides the kind of failure: the panel shows the words for Interrupted, while
  // this text itself goes to the debug log.
  assets->downloadError = "main_assets_all_1.bundle: the host sent 100 of 300 bytes (the next download resumes)";
  Detect(31457280);
  d->Start_Download();
  rt.Step();
  rt.RunSeconds(1.3);
  EXPECT_FALSE(downloading.shown());
  EXPECT_FALSE(completed.shown());
  EXPECT_FALSE(sizeWarning.shown());
  EXPECT_FALSE(d->isDownloadStart);
  EXPECT_FALSE(assets->lastDownload.IsValid());
  EXPECT_TRUE(failedPanel.shown());
  // The second argument is the interface language number; nothing is saved in this test, and the
  // words are those of 0.
  EXPECT_EQ(failedText.text(), DeliveryFailure::Words(DeliveryFailure::Kind::Interrupted, 0));
  EXPECT_FALSE(goOn.shown());  // nothing of the catalog viewer is cached
  EXPECT_TRUE(DebugMentions("the host sent 100 of 300 bytes"));
  // Longer than the completed panel's three seconds, so a failure mistaken for a completion would
  // have reached the language screen by now.
  rt.RunSeconds(4);
  EXPECT_FALSE(language.shown());

  // Retry: what did arrive counts, and the download goes on without another confirmation.
  assets->downloadSize = 20000000;
  // The new size and outcome must both be in place before the retry, which asks for the size again
  // and then downloads.
  assets->download = {1, false};
  d->RetryFailedDownload();
  EXPECT_FALSE(failedPanel.shown());
  rt.RunSeconds(0.1);
  EXPECT_TRUE(downloading.shown());
  EXPECT_FALSE(sizeWarning.shown());
  // The size texts are refreshed although their panel stays hidden, which shows that the new size
  // was taken over.
  EXPECT_EQ(sizeText.text(), "20MB");
  rt.RunSeconds(1.2);
  EXPECT_TRUE(completed.shown());
  // The failed attempt and the retry; the retry makes a request of its own.
  EXPECT_EQ(assets->downloads.size(), 2u);
  rt.RunSeconds(3.1);
  EXPECT_TRUE(language.shown());
}

TEST_F(UpdateDownloaderTest, TheFailedPanelSpeaksTheInterfaceLanguage) {
  // The saved number picks the language of the words; 1 is what CheckLang saves when Spanish is
  // chosen.
  store().SetInt("DEVICELOCALE", 1);
  assets->download = {0, true};
  // "No space left on device" inside the message is what makes this a NoSpace failure rather than
  // an interrupted one.
  assets->downloadError = "x.bundle: cannot write \"/d/x.part\": No space left on device";
  Detect(31457280);
  d->Start_Download();
  rt.RunSeconds(0.2);
  EXPECT_EQ(failedText.text(), DeliveryFailure::Words(DeliveryFailure::Kind::NoSpace, 1));
}

TEST_F(UpdateDownloaderTest, AFailureWithTheCatalogViewerCachedOffersToGoOnToTheLanguageScreen) {
  store().SetInt("isVRPlatform", 1);  // the catalog viewer was reached before
  FailWithTheCatalogViewerCached();
  EXPECT_TRUE(goOn.shown());
  // After the failure the viewer's own key is asked for its size, and the answer of zero allows
  // the offer.
  EXPECT_EQ(assets->sizeQueries.back(), "CatalogViewer");
  d->GoOnWithCachedContent();
  EXPECT_FALSE(failedPanel.shown());
  EXPECT_FALSE(goOn.shown());
  EXPECT_TRUE(language.shown());
  EXPECT_EQ(LanguageScreens(), 1);
}

// A first road's failed download: the catalog viewer's own package may be whole while the main
// content, with the pictures the viewer shows, is not; there is nothing saved to go on with.
TEST_F(UpdateDownloaderTest, AFirstDownloadThatFailsOffersOnlyRetry) {
  // The same failure and cache as in the test above; only the saved isVRPlatform is absent, and
  // that alone withholds the offer.
  FailWithTheCatalogViewerCached();
  EXPECT_FALSE(goOn.shown());
}

TEST_F(UpdateDownloaderTest, ASizeThatCannotBeHadShowsTheCatalogChecksNetworkError) {
  // The checker sits on the same object as the downloader, and its error panel serves for a failed
  // size query too.
  auto& checker = rt.FindPath("/Launcher")->AddComponent<UpdateChecker>();
  auto& error = rt.FindPath("/Canvas")->CreateChild("NetworkError");
  error.SetActive(false);
  checker.NetworkErrorUI = {&error};
  // The size query itself fails without delay, so no size is ever known.
  assets->size = {0, true};
  d->Download_Detect();
  rt.Step();
  EXPECT_TRUE(error.activeSelf());
  EXPECT_FALSE(sizeWarning.shown());  // no blank size to confirm
  EXPECT_FALSE(language.shown());
  d->Start_Download();  // a control left on screen cannot download on a size never had
  EXPECT_FALSE(downloading.shown());
}

TEST_F(UpdateDownloaderTest, ALateSizeAnswerOrASecondTapLeavesNoPanelStranded) {
  // Two seconds leave room to repeat the detection and the tap while the download is still
  // running.
  assets->download = {2, false};
  Detect(31457280);
  d->Start_Download();
  rt.Step();
  // The catalog check hands over again while the download runs: no size warning comes back.
  d->Download_Detect();
  rt.RunSeconds(0.2);
  EXPECT_FALSE(sizeWarning.shown());
  d->Start_Download();  // a second tap changes nothing
  EXPECT_TRUE(downloading.shown());
  // Neither the repeated detection nor the second tap adds a request.
  EXPECT_EQ(assets->downloads.size(), 1u);
  rt.RunSeconds(2);
  EXPECT_TRUE(completed.shown());
  EXPECT_FALSE(sizeWarning.shown());
  rt.RunSeconds(3.1);
  EXPECT_TRUE(language.shown());
  EXPECT_FALSE(sizeWarning.shown());
  EXPECT_FALSE(downloading.shown());
}

TEST_F(UpdateDownloaderTest, GoingOnCleansTheCatalogViewersOutdatedPackagesAndLoadsItsScene) {
  auto outdated = Folder(cache / "catalogviewer_assets_all_old");
  auto other = Folder(cache / "content01_assets_all_old");
  // Each numbered key holds the folder of an outdated package. Folder and key go together when the
  // folder name belongs to the viewer's key, here in lower case; the content01 entry must survive.
  store().SetString("bundlekey0", outdated);
  store().SetString("bundlekey1", other);
  // Starts at 1 so that the 0 checked below can only have been written by going on.
  store().SetInt("isVRPlatform", 1);
  d->GoTo_next_scene();
  EXPECT_FALSE(store().HasKey("bundlekey0"));
  EXPECT_FALSE(fs::exists(outdated));
  EXPECT_TRUE(store().HasKey("bundlekey1"));
  EXPECT_EQ(store().GetInt("isVRPlatform", -1), 0);
  EXPECT_EQ(assets->sceneLoads, std::vector<std::string>{"CatalogViewer"});
  EXPECT_EQ(assets->sceneLoadPriorities, std::vector<int>{100});
  rt.Step();
  EXPECT_EQ(LogCount("CatalogViewer successfully loaded."), 1);

  // A load that fails leaves the main scene: the language screen gives way to the failure.
  for (auto* panel : {language.portrait, language.land}) panel->SetActive(true);
  // The first load succeeded, so this second call meets the failure with the language screen open.
  assets->sceneLoad.fails = true;
  d->GoTo_next_scene();
  rt.Step();
  EXPECT_FALSE(language.portrait->activeSelf() || language.land->activeSelf());
  EXPECT_TRUE(failedPanel.portrait->activeSelf() && failedPanel.land->activeSelf());
  EXPECT_FALSE(failedText.portrait->text().empty());
  EXPECT_EQ(failedText.portrait->text(), failedText.land->text());
}

}  // namespace
}  // namespace delivery_test
