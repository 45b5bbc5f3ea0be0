// A catalog item in a small scene: sizing, download with the remaining time in the user's
// language, delete of the packages only this content needs, play, and what a failure shows.
#include "delivery/CatalogPrefab.h"
#include "delivery/DownloadRules.h"
#include "platform/file_system.h"
#include "platform/tween.h"
#include "tests/delivery/delivery_fixture.h"

namespace delivery_test {
namespace {

// Drives one catalog item through its own buttons. Make() wires it to a small object tree and
// waits for the first size answer, Tap() presses a button, and the test then steps time and reads
// panels and texts. Sizes, downloads, deletions and scene loads are answered by the assets double,
// so its answers must be set before the action that asks for them. Its recorded calls add up
// across repeated Make() calls.
class CatalogPrefabTest : public DeliveryFixture {
 protected:
  // The scene is made in Make() so that a test can set the store and the double first.
  // A table's next case starts from a fresh item: the previous one goes first.
  void Make(int64_t size) {
    if (scene_) {
      // The step gives the old objects a frame to go before new ones with the same names are
      // built.
      for (auto& r : scene_->roots()) engine::Destroy(*r);
      rt.Step();
    }
    // Set before the steps at the end of Make(), because the item asks for its size there.
    assets->downloadSize = size;
    if (!scene_) scene_ = &rt.CreateScene("CatalogViewer");
    auto& scene = *scene_;
    auto& canvas = scene.CreateRoot("Canvas");
    p = &canvas.AddComponent<CatalogPrefab>();
    // Objects made with on set to false are those the item has to show by itself, so seeing them
    // active later proves that it did.
    auto obj = [](engine::GameObject& parent, const char* name, bool on = true) {
      auto& o = parent.CreateChild(name);
      o.SetActive(on);
      return &o;
    };
    auto text = [&](engine::GameObject& parent, const char* name) {
      return &obj(parent, name)->AddComponent<engine::Text>();
    };
    auto button = [&](engine::GameObject& parent, const char* name, bool on = true) {
      auto* o = obj(parent, name, on);
      o->AddComponent<engine::Image>();
      o->AddComponent<engine::Button>();
      return o;
    };
    card = obj(canvas, "Card");
    detail = obj(canvas, "Detail", false);
    p->catalogprefab_ui = card;
    p->CatalogDetailUI = detail;
    p->CataLogSelectButton = button(*card, "Select");
    p->CatalogImage = &card->AddComponent<engine::Image>();
    p->DownSizeButtontext = text(*card, "Size");
    p->catalog_desc_ui = obj(*detail, "Description");
    p->DescriptionImage = &p->catalog_desc_ui->AddComponent<engine::Image>();
    p->DownsizeText = text(*p->catalog_desc_ui, "DownSize");
    p->discspace_text = text(*p->catalog_desc_ui, "FreeSpace");
    p->subtitiles_text = text(*p->catalog_desc_ui, "Captions");
    // Play starts hidden and Download starts visible; the size answer then decides which of them
    // stays.
    p->PlayButton = button(*detail, "Play", false);
    p->DownLoadButton = button(*detail, "Download");
    p->CatalogCloseButton = button(*detail, "Close");
    p->CatalogDeleteButton = button(*detail, "Delete");
    p->failureText = text(*detail, "Failure");
    p->failureText->gameObject().SetActive(false);
    p->UpdatableSizeWarningUI = obj(*detail, "SizeDialog", false);
    p->required_text = text(*p->UpdatableSizeWarningUI, "Required");
    p->YesDownLoadButton = button(*p->UpdatableSizeWarningUI, "Yes")->GetComponent<engine::Button>();
    p->NoDownLoadButton = button(*p->UpdatableSizeWarningUI, "No")->GetComponent<engine::Button>();
    p->RemainSpaceSizeUI = obj(*detail, "FreeSpaceWarning", false);
    p->RemainSpaceWarningText = text(*p->RemainSpaceSizeUI, "Available");
    p->RetryButton = button(*p->RemainSpaceSizeUI, "Retry")->GetComponent<engine::Button>();
    p->DownLoadingShowUI = obj(*detail, "Downloading", false);
    p->percentText = text(*p->DownLoadingShowUI, "Percent");
    p->DownRemainTimeText = text(*p->DownLoadingShowUI, "RemainTime");
    p->DeleteAlertUI = obj(*detail, "DeleteDialog", false);
    p->YesDeleteButton = button(*p->DeleteAlertUI, "Yes")->GetComponent<engine::Button>();
    p->NoDeleteButton = button(*p->DeleteAlertUI, "No")->GetComponent<engine::Button>();
    p->DeleteWaitingUI = obj(*detail, "Deleting", false);
    p->DeleteRemainTimeText = text(*p->DeleteWaitingUI, "RemainTime");
    p->deletePercentBarstatus = &obj(*p->DeleteWaitingUI, "Bar")->AddComponent<engine::Image>();
    p->LoadingUI = obj(canvas, "Loading", false);
    p->sceneLoadingPercent = text(*p->LoadingUI, "Percent");
    p->RedLineObject = obj(canvas, "RedLine");
    // Both spheres start inactive and fully transparent, so any alpha measured later comes from a
    // fade of the item.
    auto sphere = [&](const char* name) {
      auto* o = &scene.CreateRoot(name);
      o->AddComponent<engine::Renderer>().SetColor({0, 0, 0, 0});
      o->SetActive(false);
      return o;
    };
    p->blacksphere = sphere("BlackSphere");
    p->redsphere_background = sphere("RedSphere");
    // The cache folders in the tests below begin with this label, which is how a folder is matched
    // to its content.
    p->LabelForBundleDown = "content_a";
    p->BundleName = "content_a";
    p->scene_content_level.key = "ContentA";
    p->imageSpriteRef.key = "thumb_a";
    rt.Step();  // Start: the size query
    rt.Step();  // its answer
  }
  // An empty result means that the click went through, so a button that cannot be pressed fails
  // here. The assertion leaves Tap() alone, so the calling test still runs on.
  static void Tap(engine::GameObject* o) { ASSERT_EQ(engine::PointerClick(*o), "") << o->name(); }
  static void Tap(engine::Button* b) { Tap(&b->gameObject()); }
  // Looks at the object's own flag and not at its parents, so the buttons of the detail view can
  // be checked while that view is closed.
  bool Shown(engine::GameObject* o) const { return o->activeSelf(); }
  // Opens the detail view and goes through the size dialog to the download.
  void ConfirmDownload() {
    // The order matters: Select opens the detail view, Download opens the size dialog, and Yes
    // starts the download or, when space is short, shows the warning.
    Tap(p->CataLogSelectButton);
    Tap(p->DownLoadButton);
    Tap(p->YesDownLoadButton);
  }

  CatalogPrefab* p = nullptr;
  engine::GameObject *card = nullptr, *detail = nullptr;

 private:
  engine::Scene* scene_ = nullptr;
};

TEST_F(CatalogPrefabTest, RemainingTimeWordsFollowTheDeviceLanguage) {
  // The time left follows from the share done in the first second. At 0.25 three quarters remain,
  // so 3 seconds; at 0.2 it is 4. At 0.01 about 99 seconds remain, which reads as 1 minute because
  // whole minutes are cut, not rounded. An absent or unknown language falls back to English.
  // Spaces are compared exactly, including where a text has none before the number.
  struct Case {
    std::optional<int> deviceLang;
    float fraction;  // after the first second
    const char* text;
  } cases[] = {
      {std::nullopt, 0.5f, "About 1 seconds"},
      {0, 0.01f, "About 1 minutes"},
      {1, 0.0001f, "Faltan1 hora"},
      {1, 0.25f, "Faltan 3 segundos"},
      {2, 0.2f, "关于 4 秒"},
      {2, 0.01f, "关于 1 分钟"},
      {7, 0.0001f, "About1 Hours"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    assets->download = {-1, false};  // completed by hand
    store().DeleteAll();
    if (c.deviceLang) store().SetInt("deviceLang", *c.deviceLang);
    Make(5'000'000);
    ConfirmDownload();
    rt.Step();
    // The download has to exist before its state can be changed, which is why a step comes before
    // this check.
    ASSERT_TRUE(assets->lastDownload.IsValid());
    assets->lastDownload.state()->percentComplete = c.fraction;
    // Slightly over a second, because the estimate needs the first full second to have passed.
    rt.RunSeconds(1.05);
    EXPECT_EQ(p->DownRemainTimeText->text(), c.text);
    EXPECT_EQ(p->percentText->text(), std::to_string(static_cast<int>(c.fraction * 100)) + "%");
    // Ends the download by hand before the next case destroys the item, so nothing stays pending.
    assets->lastDownload.state()->Succeed();
    rt.Step();
  }
}

TEST_F(CatalogPrefabTest, FreeStorageReadsInGigabytesAboveAThousandMegabytes) {
  // The change of unit comes strictly above 1000, so 1000 still reads in megabytes. Gigabytes are
  // divided by 1000 and cut down: 2999 gives 2GB, not 3GB.
  struct Case {
    int64_t free;
    const char* text;
  } cases[] = {{1000, "1000MB"}, {1001, "1GB"}, {2999, "2GB"}, {40, "40MB"}};
  for (auto& c : cases) {
    // The free space is given in megabytes and has to be set before Make(), since the detail text
    // is filled while the item starts.
    engine::DiskSpace::SetOverride(c.free);
    Make(5'000'000'000);  // more than fits, so the warning shows too
    EXPECT_EQ(p->discspace_text->text(), c.text);
    ConfirmDownload();
    EXPECT_TRUE(Shown(p->RemainSpaceSizeUI));
    EXPECT_EQ(p->RemainSpaceWarningText->text(), c.text);
  }
}

TEST_F(CatalogPrefabTest, SizeDecidesBetweenDownloadAndPlayAndAFailedQueryIsNotCached) {
  // A size of 0 from a query that succeeded means that nothing is left to download, so Play and
  // Delete show and the size texts stay empty. Megabytes are decimal with one digit: 5'123'456
  // bytes read as 5.1MB.
  struct Case {
    int64_t size;
    bool fails;
    bool play;
    const char* sizeText;
  } cases[] = {
      {0, false, true, ""},
      {5'123'456, false, false, "5.1MB"},
      {0, true, false, "Size unknown"},  // a failed query answers 0 bytes: still not downloaded
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.sizeText);
    assets->size.fails = c.fails;
    Make(c.size);
    EXPECT_EQ(Shown(p->PlayButton), c.play);
    EXPECT_EQ(Shown(p->CatalogDeleteButton), c.play);
    EXPECT_EQ(Shown(p->DownLoadButton), !c.play);
    for (auto* t : {p->DownsizeText, p->required_text, p->DownSizeButtontext}) EXPECT_EQ(t->text(), c.sizeText);
    EXPECT_EQ(assets->sizeQueries.back(), "content_a");
  }
  // Asked again when the user wants the download.
  const size_t asked = assets->sizeQueries.size();
  // The item at hand is the one from the last case, whose query failed. The new answer of
  // 2'000'000 bytes reads as 2MB, without a trailing zero.
  assets->size.fails = false;
  assets->downloadSize = 2'000'000;
  Tap(p->CataLogSelectButton);
  Tap(p->DownLoadButton);
  rt.Step();
  // One more query, not several: the press on Download asks once.
  EXPECT_EQ(assets->sizeQueries.size(), asked + 1);
  EXPECT_EQ(p->DownsizeText->text(), "2MB");
}

TEST_F(CatalogPrefabTest, AContentWhoseCopyOnThePhoneIsDamagedSaysSoOnceAndDownloadsAgain) {
  // Registered before Make(), because the damage is reported together with the first size answer.
  assets->damagedCopies["content_a"] = {"content_a_assets_all_1.bundle"};
  Make(5'000'000);
  EXPECT_TRUE(Shown(p->DownLoadButton));
  EXPECT_FALSE(Shown(p->PlayButton));
  ASSERT_TRUE(p->failureText->gameObject().activeSelf());
  EXPECT_EQ(p->failureText->text(), "The copy of this content on the phone was damaged. Download it again.");
  EXPECT_EQ(p->DownsizeText->text(), "5MB");
  // Its way on is the download; the words go with the first tap, and a later size query that
  // finds nothing new says nothing.
  Tap(p->CataLogSelectButton);
  Tap(p->DownLoadButton);
  rt.Step();
  EXPECT_FALSE(p->failureText->gameObject().activeSelf());
  // The dialog opens after the step, once the size asked for by the press has been answered.
  EXPECT_TRUE(Shown(p->UpdatableSizeWarningUI));
  Tap(p->YesDownLoadButton);
  // This download ends by itself, and a few steps are enough for it and for the change of buttons
  // after it.
  for (int i = 0; i < 5; ++i) rt.Step();
  EXPECT_TRUE(Shown(p->PlayButton));
  EXPECT_FALSE(p->failureText->gameObject().activeSelf());
}

TEST_F(CatalogPrefabTest, ADownloadShowsProgressAndEndsWithPlayOrWithItsFailure) {
  // Both endings take the same path up to the download, so whatever differs below comes from the
  // ending alone. The second round runs on a fresh item.
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failed" : "succeeded");
    assets->download = {-1, false};  // completed by hand
    Make(5'000'000);
    ConfirmDownload();
    EXPECT_TRUE(Shown(p->DownLoadingShowUI));
    EXPECT_TRUE(Shown(p->redsphere_background));
    EXPECT_FALSE(Shown(p->UpdatableSizeWarningUI));
    rt.Step();
    // The share is shown as a whole percent, so 0.42 becomes 42%.
    assets->lastDownload.state()->percentComplete = 0.42f;
    rt.Step();
    EXPECT_EQ(p->percentText->text(), "42%");
    if (fails)
      assets->lastDownload.state()->Fail("http://127.0.0.1:1/p.bundle: cannot connect (Connection refused)");
    else
      assets->lastDownload.state()->Succeed();
    rt.Step();
    rt.Step();  // the size asked again after a failure answers
    EXPECT_FALSE(Shown(p->DownLoadingShowUI));
    EXPECT_FALSE(Shown(p->redsphere_background));
    EXPECT_TRUE(Shown(p->catalog_desc_ui));
    EXPECT_EQ(Shown(p->PlayButton), !fails);
    EXPECT_EQ(Shown(p->CatalogDeleteButton), !fails);
    EXPECT_EQ(Shown(p->DownLoadButton), fails);
    EXPECT_EQ(Shown(&p->failureText->gameObject()), fails);
    if (fails) {
      // The raw error names an address and a refused connection; the user gets a plain sentence
      // instead, and only its telling part is compared.
      EXPECT_NE(p->failureText->text().find("could not be reached"), std::string::npos);
    }
  }
}

// The catalog menu hides every item; what an item had under way ends as if it had stayed in sight.
TEST_F(CatalogPrefabTest, ADownloadThatEndsWhileTheItemIsHiddenShowsItsEndWhenItShowsAgain) {
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failed" : "succeeded");
    assets->download = {-1, false};
    Make(5'000'000);
    ConfirmDownload();
    rt.Step();
    // The component sits on the canvas, so this hides the whole item while its download is still
    // open.
    p->gameObject().SetActive(false);
    if (fails)
      assets->lastDownload.state()->Fail("http://127.0.0.1:1/p.bundle: cannot connect (Connection refused)");
    else
      assets->lastDownload.state()->Succeed();
    // The download ends and a full second passes while the item is hidden, so the result has to be
    // kept until it shows again.
    rt.RunSeconds(1);
    p->gameObject().SetActive(true);
    // One step after showing is enough for the panels to catch up.
    rt.Step();
    EXPECT_FALSE(Shown(p->DownLoadingShowUI));
    EXPECT_FALSE(Shown(p->redsphere_background));
    EXPECT_EQ(Shown(p->PlayButton), !fails);
    EXPECT_EQ(Shown(p->DownLoadButton), fails);
    EXPECT_EQ(Shown(&p->failureText->gameObject()), fails);
  }
}

TEST_F(CatalogPrefabTest, LeavingTheSizeDialogAfterAFreeSpaceWarningHidesTheRedSphere) {
  // 3 megabytes are free and the content needs 5, so Yes leads to the warning instead of a
  // download.
  engine::DiskSpace::SetOverride(3);
  Make(5'000'000);
  ConfirmDownload();
  EXPECT_TRUE(Shown(p->RemainSpaceSizeUI));
  EXPECT_TRUE(Shown(p->redsphere_background));
  // Retry returns to the size dialog with the red sphere still behind it, so No must hide the
  // sphere although no download ever ran.
  Tap(p->RetryButton);
  EXPECT_TRUE(Shown(p->UpdatableSizeWarningUI));
  EXPECT_FALSE(Shown(p->RemainSpaceSizeUI));
  Tap(p->NoDownLoadButton);
  EXPECT_FALSE(Shown(p->redsphere_background));
  EXPECT_TRUE(Shown(p->catalog_desc_ui));
}

// Adds real folders in the cache to the catalog item, so that a test can see on disk what a
// deletion takes and what it leaves.
class CatalogDeleteTest : public CatalogPrefabTest {
 protected:
  void SetUp() override {
    // content_a's own package, a package it shares with the main label, and the packages of
    // content_ab, whose name begins with content_a.
    for (auto* name : {"content_a_assets_all_1a", "shared_assets_all_2b", "content_ab_assets_all_3c"}) {
      // A package is a folder named after it, holding a further folder with the bundle file
      // inside.
      Folder(cache / name / "hash");
      PutFile(cache / name / "hash" / "p.bundle");
    }
    Folder(cache / "content_a_assets_all_0old");  // an empty folder of an older version
    Folder(cache / "content_ab_assets_all_0old");
    // The listing names only the package that no other label uses. The shared one is left out of
    // it and must therefore survive.
    assets->exclusivePackages["content_a"] = {"content_a_assets_all_1a"};
  }
  // Stops right after the confirmation and before any step, so that callers can see the waiting
  // panel as it opens.
  void Delete() {
    Tap(p->CataLogSelectButton);
    Tap(p->CatalogDeleteButton);
    EXPECT_TRUE(Shown(p->DeleteAlertUI));
    EXPECT_FALSE(Shown(p->catalog_desc_ui));
    Tap(p->YesDeleteButton);
  }
};

TEST_F(CatalogDeleteTest, RemovesOnlyWhatNoOtherLabelNeedsShowsTheFullBarAndSizesAgain) {
  Make(0);
  const size_t asked = assets->sizeQueries.size();
  // Changed after the item has started as fully cached, so the 7MB read at the end can only come
  // from a new query.
  assets->downloadSize = 7'000'000;
  Delete();
  EXPECT_TRUE(Shown(p->DeleteWaitingUI));
  EXPECT_TRUE(Shown(p->redsphere_background));
  // The first value is taken at once; the loop then adds a value each time the bar differs from
  // the last one.
  std::vector<float> fills{p->deletePercentBarstatus->fillAmount()};
  const double start = rt.time();
  double took = 0;
  // The limit of 150 frames makes a panel that never closes fail the timing check, because took
  // stays 0, instead of hanging the test.
  for (int f = 0; f < 150 && !took; ++f) {
    rt.Step();
    if (fills.back() != p->deletePercentBarstatus->fillAmount())
      fills.push_back(p->deletePercentBarstatus->fillAmount());
    if (!Shown(p->DeleteWaitingUI)) took = rt.time() - start;
  }
  // Fifteen settings over 3 seconds are 0.2 seconds apart. The last comes after 14 × 0.2 = 2.8
  // seconds, which is the time the text still shows when the panel closes at 3.
  EXPECT_EQ(fills.size(), 15u) << "the bar is set 15 times";
  EXPECT_NEAR(took, 3.0, 0.05) << "3 seconds even though the deletion finished at once";
  EXPECT_EQ(p->DeleteRemainTimeText->text(), "About2.8s");
  EXPECT_EQ(assets->exclusiveQueries, std::vector<std::string>{"content_a"});
  EXPECT_TRUE(assets->dependencyClears.empty()) << "a clearing of every dependency takes the shared package";
  EXPECT_FALSE(fs::exists(cache / "content_a_assets_all_1a"));
  EXPECT_FALSE(fs::exists(cache / "content_a_assets_all_0old"));
  EXPECT_TRUE(fs::exists(cache / "shared_assets_all_2b/hash/p.bundle"));
  EXPECT_TRUE(fs::exists(cache / "content_ab_assets_all_3c/hash/p.bundle"));
  EXPECT_TRUE(fs::exists(cache / "content_ab_assets_all_0old")) << "a longer name is another content";
  // The new size was asked for when the panel closed, and its answer needs one more step.
  rt.Step();
  EXPECT_EQ(assets->sizeQueries.size(), asked + 1);
  EXPECT_EQ(p->DownsizeText->text(), "7MB");
  EXPECT_TRUE(Shown(p->DownLoadButton));
  EXPECT_FALSE(Shown(p->PlayButton));
  EXPECT_FALSE(Shown(p->CatalogDeleteButton));
  EXPECT_FALSE(Shown(p->redsphere_background));
  EXPECT_TRUE(Shown(p->catalog_desc_ui));
}

TEST_F(CatalogDeleteTest, WaitsForTheListingAndReportsAFailureWithTheButtonsOfWhatIsCached) {
  assets->exclusive = {-1, false};  // the listing does not answer by itself
  Make(0);
  Delete();
  // Well past the 3 seconds that the bar takes, so it is the unanswered listing that keeps the
  // panel open.
  rt.RunSeconds(5);
  EXPECT_TRUE(Shown(p->DeleteWaitingUI)) << "the delete is not over while its clearing runs";
  assets->exclusivePackages.clear();  // the label is no longer in the catalog
  assets->exclusive = {0, false};
  // Replaces the item whose listing never answered, so the failing case starts clean.
  Make(0);
  Delete();
  // The failure also waits for the bar to run its 3 seconds, so the result is read after that.
  rt.RunSeconds(3.5);
  EXPECT_FALSE(Shown(p->DeleteWaitingUI));
  EXPECT_TRUE(Shown(&p->failureText->gameObject()));
  // A failed listing must not remove anything, not even the package that belongs to this label.
  EXPECT_TRUE(fs::exists(cache / "content_a_assets_all_1a/hash/p.bundle"));
  // Still all cached: play and delete stay.
  EXPECT_TRUE(Shown(p->PlayButton));
  EXPECT_TRUE(Shown(p->CatalogDeleteButton));
  EXPECT_FALSE(Shown(p->DownLoadButton));
}

TEST_F(CatalogDeleteTest, ADeleteUnderWayWhenTheItemIsHiddenEndsOnceItShowsAgain) {
  Make(0);
  assets->downloadSize = 7'000'000;
  Delete();
  // One second in, the bar is still running when the item is hidden.
  rt.RunSeconds(1);
  p->gameObject().SetActive(false);
  rt.RunSeconds(5);
  p->gameObject().SetActive(true);
  // Long enough for a whole 3-second wait, so the check holds whether the wait resumes or begins
  // again after the item is shown.
  rt.RunSeconds(3.5);
  EXPECT_FALSE(Shown(p->DeleteWaitingUI));
  EXPECT_FALSE(Shown(p->redsphere_background));
  EXPECT_TRUE(Shown(p->catalog_desc_ui));
  EXPECT_TRUE(Shown(p->DownLoadButton));
  EXPECT_FALSE(Shown(p->PlayButton));
  EXPECT_FALSE(fs::exists(cache / "content_a_assets_all_1a"));
}

TEST_F(CatalogPrefabTest, PlayCleansOnlyItsOwnRecordsAndLoadsTheContentBehindTheBlackSphere) {
  auto own = Folder(cache / "content_a_assets_all_9z");
  auto other = Folder(cache / "content_ab_assets_all_8y");
  // A record holds the path of a package folder. Play removes the record and the folder when the
  // folder belongs to its own content, and leaves those of the longer label content_ab.
  store().SetString(DownloadRules::RecordKey(0), own);
  store().SetString(DownloadRules::RecordKey(1), other);
  // The load never ends by itself, so the loading view stays up to be examined.
  assets->sceneLoad = {-1, false};
  Make(0);
  Tap(p->CataLogSelectButton);
  Tap(p->PlayButton);
  // Called directly because the detail view, and the button with it, is hidden by now.
  p->GoTo_next_scene();  // a second press while loading starts nothing
  EXPECT_FALSE(store().HasKey(DownloadRules::RecordKey(0)));
  EXPECT_TRUE(store().HasKey(DownloadRules::RecordKey(1)));
  EXPECT_FALSE(fs::exists(own));
  EXPECT_TRUE(fs::exists(other));
  // Play from the catalog stores 0 here, while a press on a scene button stores 1; the default of
  // -1 shows that the 0 was really written.
  EXPECT_EQ(store().GetInt("CV_DIRECTO_CONTENT", -1), 0);
  EXPECT_EQ(assets->sceneLoads, std::vector<std::string>{"ContentA"});
  EXPECT_EQ(assets->sceneLoadPriorities, std::vector<int>{100});
  EXPECT_TRUE(Shown(p->LoadingUI));
  EXPECT_TRUE(Shown(p->blacksphere));
  EXPECT_FALSE(Shown(card));
  EXPECT_FALSE(Shown(detail));
  EXPECT_FALSE(Shown(p->RedLineObject));
  rt.RunSeconds(0.6);
  // The fade to full black is over within the 0.6 seconds, while the load is still running.
  EXPECT_FLOAT_EQ(engine::GetMaterialAlpha(*p->blacksphere), 1);
}

TEST_F(CatalogPrefabTest, AContentThatFailsToLoadFadesTheBlackSphereBackAndSaysSo) {
  // The load runs for one second before it fails, so the black sphere has been fully faded in by
  // then.
  assets->sceneLoad = {1, true};
  Make(0);
  Tap(p->CataLogSelectButton);
  Tap(p->PlayButton);
  rt.RunSeconds(1.1);
  EXPECT_TRUE(Shown(detail));
  EXPECT_TRUE(Shown(p->RedLineObject));
  EXPECT_FALSE(Shown(p->LoadingUI));
  EXPECT_TRUE(Shown(&p->failureText->gameObject()));
  rt.RunSeconds(0.6);
  EXPECT_FLOAT_EQ(engine::GetMaterialAlpha(*p->blacksphere), 0);
  // The sphere is switched off after its fade back, not only made transparent.
  EXPECT_FALSE(Shown(p->blacksphere));
  // The way out: play again.
  Tap(p->PlayButton);
  // A second load proves that the failure cleared the block on repeated presses.
  EXPECT_EQ(assets->sceneLoads.size(), 2u);
}

}  // namespace
}  // namespace delivery_test
