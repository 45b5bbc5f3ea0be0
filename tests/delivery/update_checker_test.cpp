// The connectivity probe, the catalog update with its outdated-package records, and the ready
// hand-shake to the main content download.
#include "delivery/CatalogPathManager.h"
#include "delivery/DeliveryFailure.h"
#include "delivery/DownloadRules.h"
#include "delivery/UpdateChecker.h"
#include "delivery/UpdateDownloader.h"
#include "tests/delivery/delivery_fixture.h"

namespace delivery_test {
namespace {

using engine::NetworkReachability;

// Drives UpdateChecker against network and asset doubles and checks when it shows each panel, when
// it hands over to the downloader and which cache folders it records as outdated. Build makes a
// small scene with one canvas, wires the panels and steps once; a test then starts either
// CheckUpdate, which begins with the probe, or AfterCheckingConnection, which begins at the
// catalog step. Time passes only when the test runs the clock, so limits are checked just before
// and just after they fall due. Tables of cases call Fresh between builds, because the scene, the
// asset double and the debug log would otherwise carry over. RecordsTest builds on the same scene
// to check the bundlekey entries in the store.
class UpdateCheckerTest : public DeliveryFixture {
 protected:
  void Build() {
    auto& scene = rt.CreateScene("Main");
    auto& canvas = scene.CreateRoot("Canvas");
    // Panels start hidden, so one that is found active later was shown by the checker or by the
    // test itself.
    auto panel = [&](const char* name) {
      auto& o = canvas.CreateChild(name);
      o.SetActive(false);
      return &o;
    };
    checking = panel("CheckingUpdate");
    networkError = panel("NetworkError");
    connection = panel("InternetConnection");
    failed = panel("ICCfailed");
    auto& launcher = scene.CreateRoot("Launcher");
    checker = &launcher.AddComponent<UpdateChecker>();
    downloader = &launcher.AddComponent<UpdateDownloader>();
    checker->CheckingUpdateUI = {checking};
    checker->NetworkErrorUI = {networkError};
    checker->InternetConnectionUI = {connection};
    checker->ICCfailedUI = {failed};
    checker->updateDownloader = downloader;
    downloader->scene_catalog_viewer_level.key = "CatalogViewer";
    // This label is what the size query must carry after a hand-over, so the tests compare
    // sizeQueries with "main".
    downloader->LabelForBundleDown = "main";
    rt.Step();
  }
  // For tables of cases: the scene goes, and a fresh asset delivery double comes.
  void Fresh() {
    for (auto& sc : rt.openScenes())
      for (auto& r : sc->roots()) engine::Destroy(*r);
    rt.Step();
    auto fake = std::make_unique<FakeAssetDelivery>();
    // The new double points at the same folder on disk; cached folders are not removed between
    // cases.
    fake->cachePaths = {cache.string()};
    // Taken before the move below, after which fake is null; Install then owns the double and
    // assets only observes it.
    assets = fake.get();
    engine::AssetDelivery::Install(std::move(fake));
    // HandOvers reads this log, so a line from the previous case would be counted in the next one.
    debug.clear();
  }
  // The debug line stands for the hand-over itself: its count tells how often it happened and its
  // times tell when.
  std::vector<double> HandOvers() const { return DebugTimes("=====Download_Detect====="); }
  // Runs the clock until t seconds after the start of the test.
  void RunUntil(double t) { rt.RunSeconds(t - rt.time()); }

  // These point into the scene and do not own anything; after Fresh they are stale until Build
  // sets them again.
  engine::GameObject *checking = nullptr, *networkError = nullptr, *connection = nullptr, *failed = nullptr;
  UpdateChecker* checker = nullptr;
  UpdateDownloader* downloader = nullptr;
};

TEST_F(UpdateCheckerTest, NoNetworkPathShowsTheFailurePanelAfterThreeSecondsWithoutAProbe) {
  network->SetReachability(NetworkReachability::NotReachable);
  Build();
  // Shown by hand so that the next check proves CheckUpdate hides it at once.
  failed->SetActive(true);  // left from an earlier attempt
  checker->CheckUpdate();
  EXPECT_FALSE(failed->activeSelf());
  EXPECT_TRUE(connection->activeSelf());
  // 2.9 s and then 3.1 s in total put the three-second limit between the two sets of checks.
  rt.RunSeconds(2.9);
  EXPECT_TRUE(connection->activeSelf());
  EXPECT_FALSE(failed->activeSelf());
  rt.RunSeconds(0.2);
  EXPECT_TRUE(failed->activeSelf());
  EXPECT_FALSE(connection->activeSelf());
  // Without a network path neither the probe nor the catalog check may have been started.
  EXPECT_TRUE(network->pingAddresses().empty());
  EXPECT_EQ(assets->checks, 0);
}

TEST_F(UpdateCheckerTest, CarrierDataAndLocalNetworkBothProbeTheSetAddress) {
  struct Case {
    NetworkReachability reach;
    const char* setting;
    const char* probed;
  } cases[] = {
      {NetworkReachability::ReachableViaCarrierDataNetwork, nullptr, "127.0.0.1"},
      {NetworkReachability::ReachableViaLocalAreaNetwork, nullptr, "127.0.0.1"},
      {NetworkReachability::ReachableViaLocalAreaNetwork, "127.0.0.2", "127.0.0.2"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.probed);
    // A new network for each case starts with an empty list of pinged addresses, which the exact
    // comparison below needs.
    network = &engine::InstallHeadlessNetwork();
    network->SetReachability(c.reach);
    // Must come before Build, as the checker's address is compared right after it. Fresh does not
    // clear this setting, so the case that uses it stands last in the table.
    if (c.setting) engine::AppSettings::Set("probe_address", c.setting);
    Build();
    EXPECT_EQ(checker->pingAddress, c.probed);
    checker->CheckUpdate();
    rt.RunSeconds(3.1);
    ASSERT_EQ(network->pingAddresses(), std::vector<std::string>{c.probed});
    rt.RunSeconds(0.2);  // the headless reply comes after 0.1 s
    EXPECT_FALSE(connection->activeSelf());
    EXPECT_TRUE(checking->activeSelf());
    EXPECT_EQ(assets->checks, 1);
    Fresh();
  }
}

TEST_F(UpdateCheckerTest, TheProbeHasThirtySeconds) {
  // A reply 29 seconds after the probe started counts.
  network->SetPingReply(29, 900);
  Build();
  checker->CheckUpdate();
  rt.RunSeconds(3.05);  // the probe starts at 3 s
  rt.RunSeconds(28.9);
  // The clock is at 3.05 + 28.9 = 31.95 s and the reply is due at 3 + 29 = 32 s, so nothing may
  // have moved on yet.
  EXPECT_TRUE(connection->activeSelf());
  EXPECT_EQ(assets->checks, 0);
  // Now at 32.15 s the reply is in, still under the limit of 33 s, and the catalog check starts.
  rt.RunSeconds(0.2);
  EXPECT_FALSE(connection->activeSelf());
  EXPECT_FALSE(failed->activeSelf());
  EXPECT_TRUE(checking->activeSelf());
  EXPECT_EQ(assets->checks, 1);
}

TEST_F(UpdateCheckerTest, NoReplyByThirtySecondsFailsAndDropsTheProbe) {
  network->SetPingNeverCompletes();
  Build();
  checker->CheckUpdate();
  rt.RunSeconds(3.05);
  // The probe object exists only while a reply is awaited; its absence after the timeout is
  // checked below.
  ASSERT_NE(checker->ping, nullptr);
  // Brings the clock to 32.95 s, just short of the limit at 3 + 30 = 33 s; the next 0.2 s cross
  // it.
  rt.RunSeconds(29.9);
  EXPECT_TRUE(connection->activeSelf());
  EXPECT_FALSE(failed->activeSelf());
  rt.RunSeconds(0.2);
  EXPECT_TRUE(failed->activeSelf());
  EXPECT_FALSE(connection->activeSelf());
  EXPECT_EQ(checker->ping, nullptr);
  EXPECT_EQ(assets->checks, 0);

  // The failure panel's control starts again.
  network->SetPingReply(0.1, 20);
  checker->CheckUpdate();
  EXPECT_FALSE(failed->activeSelf());
  // A fresh three-second wait and the 0.1 s reply fit in 3.3 s, which shows that the earlier
  // timeout left nothing blocking.
  rt.RunSeconds(3.3);
  EXPECT_TRUE(checking->activeSelf());
}

TEST_F(UpdateCheckerTest, AfterTheProbeTheCatalogPathCacheAndCompressionAreSet) {
  engine::AppSettings::Set("content_host", "http://127.0.0.1:9000/content");
  Build();
  // Changed after Build but before the catalog step, which reads the name when it sets the path.
  checker->mainCatalogPath = "02_other_catalog";
  checker->AfterCheckingConnection();
  // The setting has no slash at its end; the base URL gains one so that the catalog name can be
  // appended directly.
  EXPECT_EQ(Nox::CatalogPathManager::BaseURL(), "http://127.0.0.1:9000/content/");
  EXPECT_EQ(Nox::CatalogPathManager::CatalogPath(), "http://127.0.0.1:9000/content/02_other_catalog");
  EXPECT_EQ(assets->mainCatalogLocation, Nox::CatalogPathManager::CatalogPath());
  EXPECT_FALSE(assets->compression);
  EXPECT_EQ(checker->cachepaths, std::vector<std::string>{cache.string()});
  EXPECT_TRUE(checking->activeSelf());
  // The path is static and outlives the fixture, so the usual name is put back for the tests that
  // follow.
  Nox::CatalogPathManager::SetCatalogPath("01_main_catalog");
}

// The expected time is the larger of 4 and the check time plus, if there are catalogs, the 1 s
// update: 1 gives 4, 9 gives 9, 1 + 1 gives 4, and 5 + 1 gives 6.
TEST_F(UpdateCheckerTest, HandOverComesAtTheLaterOfFourSecondsAndTheEndOfTheUpdate) {
  struct Case {
    double checkSeconds;
    std::vector<std::string> catalogs;
    double handOver;
  } cases[] = {
      {1, {}, 4},                // nothing to update, the routine ends at 1 s: the timer decides
      {9, {}, 9},                // the routine ends at 9 s
      {1, {"main_catalog"}, 4},  // with an update of 1 s more
      {5, {"main_catalog"}, 6},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.handOver);
    // Called first in the loop because it replaces the double that the next lines program.
    Fresh();
    assets->check.afterSeconds = c.checkSeconds;
    assets->update.afterSeconds = 1;
    assets->catalogsToUpdate = c.catalogs;
    assets->locatorKeys = {{"main_assets_all_1.bundle"}};
    Build();
    // The clock keeps running from case to case, so every limit is counted from this moment.
    const double start = rt.time();
    checker->AfterCheckingConnection();
    RunUntil(start + c.handOver - 0.1);
    EXPECT_TRUE(HandOvers().empty());
    EXPECT_TRUE(checking->activeSelf());
    RunUntil(start + c.handOver + 0.2);
    ASSERT_EQ(HandOvers().size(), 1u);
    // Each request of the routine answers on a frame boundary: a few frames of slack.
    EXPECT_NEAR(HandOvers()[0] - start, c.handOver, 0.15);
    EXPECT_FALSE(checking->activeSelf());
    EXPECT_EQ(assets->sizeQueries, std::vector<std::string>{"main"});
    // Twelve seconds lie beyond both the timer and the slowest routine, so a second hand-over
    // would have shown by now.
    RunUntil(start + 12);
    EXPECT_EQ(HandOvers().size(), 1u);          // once per pass
    EXPECT_FALSE(assets->lastCheck.IsValid());  // released
    EXPECT_EQ(assets->updates, c.catalogs.empty() ? 0 : 1);
    if (!c.catalogs.empty()) {
      EXPECT_EQ(assets->updateRequests[0], c.catalogs);
    }
  }
}

TEST_F(UpdateCheckerTest, ANetworkErrorStopsTheFlowAndASecondPassHandsOverAtOnceAndAgainAtFourSeconds) {
  assets->check = {1, true};
  Build();
  const double start = rt.time();
  checker->AfterCheckingConnection();
  // The check fails at 1 s, well before the ready timer, so the error panel appears while that
  // timer is still running.
  rt.RunSeconds(1.3);
  EXPECT_TRUE(networkError->activeSelf());
  EXPECT_TRUE(checking->activeSelf());  // stays behind the error
  EXPECT_FALSE(assets->lastCheck.IsValid());
  RunUntil(start + 5);
  EXPECT_TRUE(HandOvers().empty());
  // After the failed pass the timer's flag is set and the routine's is not; both are needed for a
  // hand-over.
  EXPECT_TRUE(checker->flg1);
  EXPECT_FALSE(checker->flg2);

  // The error panel's control: the catalog step again, this time with a working host.
  assets->check = {1, false};
  const double second = rt.time();
  checker->AfterCheckingConnection();
  EXPECT_FALSE(networkError->activeSelf());
  RunUntil(second + 1.3);
  // The timer's flag is still set from the first pass, so the routine hands over as soon as it
  // ends, about 1 s in.
  ASSERT_EQ(HandOvers().size(), 1u);
  EXPECT_NEAR(HandOvers()[0] - second, 1, 0.15);
  RunUntil(second + 4.1);
  // The second pass also started its own timer. When it fires at 4 s the routine's flag is already
  // set, so it hands over once more.
  ASSERT_EQ(HandOvers().size(), 2u);
  EXPECT_NEAR(HandOvers()[1] - second, 4, 0.05);
}

TEST_F(UpdateCheckerTest, AFailedCatalogUpdateIsANetworkErrorToo) {
  assets->catalogsToUpdate = {"main_catalog"};
  assets->update = {0.5, true};
  Build();
  checker->AfterCheckingConnection();
  // The update fails at about 0.5 s; running on past 4 s shows that the timer does not hand over
  // after the failure.
  rt.RunSeconds(5);
  EXPECT_TRUE(networkError->activeSelf());
  EXPECT_TRUE(HandOvers().empty());
  EXPECT_FALSE(store().HasKey("bundlekey0"));
}

// A hash mismatch or an HTTP status replaces the general message with a reason of its own, while a
// refused connection or an unrecognized text keeps the general one.
TEST_F(UpdateCheckerTest, TheNetworkErrorNamesAFailureOfAnotherKindInItsOwnWords) {
  struct Case {
    const char* error;
    bool ownWords;
  } cases[] = {
      {"http://127.0.0.1:1/01_main_catalog.json: cannot connect (Connection refused)", false},
      {"http://127.0.0.1:1/01_main_catalog.json does not match its hash file (published while it was read?)", true},
      {"http://127.0.0.1:1/01_main_catalog.json: the host answered HTTP 404", true},
      {"something else", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.error);
    Fresh();
    assets->catalogsToUpdate = {"main_catalog"};
    assets->update = {0.5, true};
    assets->updateError = c.error;
    Build();
    auto& message = networkError->CreateChild("Message");
    auto& reason = networkError->CreateChild("Reason").AddComponent<engine::Text>();
    // Starts hidden, opposite to the message, so both outcomes of the table are told apart by
    // these two states.
    reason.gameObject().SetActive(false);
    checker->networkErrorMessage = {&message};
    checker->networkErrorReason = {&reason};
    // The same number is given to WordsFor below; the two must match for the texts to be in one
    // language.
    store().SetInt("DEVICELOCALE", 1);
    checker->AfterCheckingConnection();
    rt.RunSeconds(5);
    EXPECT_TRUE(networkError->activeSelf());
    // Exactly one of the two may be visible, never both and never neither.
    EXPECT_EQ(message.activeSelf(), !c.ownWords);
    EXPECT_EQ(reason.gameObject().activeSelf(), c.ownWords);
    if (c.ownWords) {
      EXPECT_EQ(reason.text(), DeliveryFailure::WordsFor(c.error, 1));
    }
  }
}

class RecordsTest : public UpdateCheckerTest {
 protected:
  // One pass of the catalog step with these catalogs' keys; the test's cache holds folders.
  void Pass(std::vector<std::vector<std::string>> keys) {
    // Catalog names are made up as catalog0, catalog1 and so on, one for each list of keys, so the
    // double reports an update for each. The half second covers the check and the update but ends
    // before the four-second timer of this pass.
    assets->catalogsToUpdate = {};
    for (size_t i = 0; i < keys.size(); ++i) assets->catalogsToUpdate.push_back("catalog" + std::to_string(i));
    assets->locatorKeys = std::move(keys);
    checker->AfterCheckingConnection();
    rt.RunSeconds(0.5);
  }
  // Returns keys as well as values, so the tests also check which index a folder was given.
  std::vector<std::pair<std::string, std::string>> Records() {
    std::vector<std::pair<std::string, std::string>> out;
    for (auto& [k, v] : store().All())
      if (k.rfind("bundlekey", 0) == 0) out.emplace_back(k, std::get<std::string>(v));
    return out;
  }
  using Records_t = std::vector<std::pair<std::string, std::string>>;
};

TEST_F(RecordsTest, AFolderIsOutdatedExactlyWhenNoPackageKeyNamesItWhateverTheOrder) {
  // Folders are made before the pass that scans the cache, and the returned path is the value a
  // record must hold.
  auto current = Folder(cache / "main_assets_all_new");
  auto old = Folder(cache / "main_assets_all_old");
  Build();
  // A key such as main_assets_all_new.bundle keeps the folder main_assets_all_new. Keys without
  // any package record nothing, since otherwise every cached folder would count as outdated; a
  // difference in letter case means no match, so both folders are recorded.
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    Records_t records;
  } cases[] = {
      {"packages first",
       {"main_assets_all_new.bundle", "MainContent", "Scenes/Ward.scene.json"},
       {{"bundlekey0", old}}},
      {"labels first", {"MainContent", "Scenes/Ward.scene.json", "main_assets_all_new.bundle"}, {{"bundlekey0", old}}},
      {"mixed", {"MainContent", "main_assets_all_new.bundle", "Scenes/Ward.scene.json"}, {{"bundlekey0", old}}},
      {"both listed, a label first", {"MainContent", "main_assets_all_old.bundle", "main_assets_all_new.bundle"}, {}},
      {"no package keys", {"MainContent", "Scenes/Ward.scene.json"}, {}},
      {"case-sensitive", {"main_assets_all_NEW.bundle"}, {{"bundlekey0", current}, {"bundlekey1", old}}},
  };
  for (auto& c : cases) {
    // Emptied for each case, so that numbering starts at bundlekey0 again.
    store().DeleteAll();
    Pass({c.keys});
    EXPECT_EQ(Records(), c.records) << c.what;
  }
}

TEST_F(RecordsTest, TwoCatalogsInOnePassRecordOnlyWhatNeitherListsAndOnlyOnce) {
  auto a = Folder(cache / "content01_assets_all_a");
  auto b = Folder(cache / "content02_assets_all_b");
  auto c = Folder(cache / "main_assets_all_c");
  Build();
  // Each catalog lists one of the folders; the third is listed by none.
  Pass({{"Main", "content01_assets_all_a.bundle"}, {"content02_assets_all_b.bundle", "Other"}});
  // The first catalog alone would condemn b and c, the second a and c; only c is missing from
  // both, so only c is recorded.
  EXPECT_EQ(Records(), (Records_t{{"bundlekey0", c}}));
  // A second pass finds it recorded already.
  Pass({{"content01_assets_all_a.bundle"}, {"content02_assets_all_b.bundle"}});
  // The folder is still outdated, but a path already stored must not get a second entry under
  // bundlekey1.
  EXPECT_EQ(Records(), (Records_t{{"bundlekey0", c}}));
  // One of the two has no package keys: it names every folder.
  store().DeleteAll();
  // The second list has no package key and so condemns nothing, which leaves nothing that both
  // catalogs agree on.
  Pass({{"content01_assets_all_a.bundle"}, {"Labels", "Only"}});
  EXPECT_TRUE(Records().empty());
}

TEST_F(RecordsTest, RecordsTakeTheLowestFreeIndexes) {
  auto a = Folder(cache / "content01_assets_all_a");
  auto b = Folder(cache / "content02_assets_all_b");
  // Indexes 0 and 2 are taken, leaving a gap at 1: the first new folder fills it, and the next
  // goes past 2 to index 3. The stored values must stay as they are.
  store().SetString("bundlekey0", "/kept/zero");
  store().SetString("bundlekey2", "/kept/two");
  Build();
  Pass({{"main_assets_all_z.bundle"}});
  EXPECT_EQ(
      Records(),
      (Records_t{{"bundlekey0", "/kept/zero"}, {"bundlekey1", a}, {"bundlekey2", "/kept/two"}, {"bundlekey3", b}}));
}

TEST_F(RecordsTest, WithEveryIndexTakenNothingIsRecordedPastTheLastOne) {
  Folder(cache / "content01_assets_all_a");
  // The bound is inclusive, so kLastRecordIndex + 1 entries fill every index before the pass.
  for (int i = 0; i <= DownloadRules::kLastRecordIndex; ++i)
    store().SetString(DownloadRules::RecordKey(i), "/kept/" + std::to_string(i));
  Build();
  // Two passes, so that an entry added past the end by either one would raise the count.
  for (int pass = 0; pass < 2; ++pass) Pass({{"main_assets_all_z.bundle"}});
  EXPECT_EQ(Records().size(), static_cast<size_t>(DownloadRules::kLastRecordIndex + 1));
}

TEST_F(RecordsTest, TheLastExistingLocationCountsAndNoneRecordsNothingButStillHandsOver) {
  auto second = root / "cache2";
  auto inSecond = Folder(second / "old_assets_all_q");
  Folder(cache / "old_assets_all_p");
  // The middle location does not exist and the last one does, so only the folder in cache2 is
  // compared; the one in the first cache is left out although no key names it.
  assets->cachePaths = {cache.string(), (root / "missing").string(), second.string()};
  Build();
  Pass({{"other_assets_all_r.bundle"}});
  EXPECT_EQ(Records(), (Records_t{{"bundlekey0", inSecond}}));

  // No location exists on a first pass: nothing to compare, and the flow goes on.
  rt.RunSeconds(5);
  auto& launcher = *rt.FindPath("/Launcher");
  // A new component is used because the first one has already read its folder list, and the check
  // below is that no list was ever set.
  auto& fresh = launcher.AddComponent<UpdateChecker>();
  fresh.updateDownloader = downloader;
  assets->cachePaths = {(root / "missing").string()};
  store().DeleteAll();
  // The first checker's timer has run out in the five seconds above, so after this only the new
  // checker can log a hand-over.
  debug.clear();
  fresh.AfterCheckingConnection();
  rt.RunSeconds(4.1);
  EXPECT_FALSE(fresh.subdirectoryEntries.has_value());
  EXPECT_TRUE(Records().empty());
  EXPECT_EQ(HandOvers().size(), 1u);
}

}  // namespace
}  // namespace delivery_test
