// The road of the main content as a user meets it: the ward360 executable packs a small content,
// serves it from its embedded host on loopback and plays session scripts on the main scene.
#include <filesystem>
#include <nlohmann/json.hpp>

#include "delivery/DeliveryFailure.h"
#include "delivery/DownloadRules.h"
#include "platform/asset_delivery/package_format.h"
#include "platform/engine.h"
#include "platform/local_store.h"
#include "tests/support/exe_fixture.h"

namespace {

namespace fs = std::filesystem;

// The user confirms the size warning; then the download reaches the language screen.
constexpr const char* kConfirmDownload = R"({"until": {"active": "/Canvas/SizeWarning"}, "timeout": 20}
{"tap": "/Canvas/SizeWarning/DownloadButton"}
)";
const std::string kDownloadToLanguage =
    std::string(kConfirmDownload) + R"({"until": {"active": "/Canvas/LanguageSelection"}, "timeout": 20}
)";

class MainContentRoad : public ExeFixture {
 protected:
  void SetUp() override {
    ExeFixture::SetUp();
    fs::create_directories(dir_ / "src/scenes");
    fs::create_directories(dir_ / "src/data");
    Write("src/manifest.json", R"({"groups": [
      {"name": "catalogviewer", "labels": ["main"],
       "files": [{"file": "scenes/CatalogViewer.scene.json", "address": "CatalogViewer"}]},
      {"name": "main", "labels": ["main"], "files": [{"file": "data/notes.txt", "address": "notes"}]}]})");
    Publish("first edition");
  }

  // Packs the content (a catalog viewer naming its edition, notes of about 40 KB) into a fresh
  // host folder.
  void Publish(const std::string& edition, const std::string& viewerEdition = "") {
    const std::string viewer = viewerEdition.empty() ? edition : viewerEdition;
    Write("src/scenes/CatalogViewer.scene.json",
          R"({"scene": "CatalogViewer", "objects": [{"name": "Canvas", "components": [{"type": "Canvas"}],
              "children": [{"name": "Edition", "components": [{"type": "Text", "fields": {"text": ")" + viewer + R"("}}]}]}]})");
    std::string notes;
    while (notes.size() < 40000) notes += edition + " of the ward round notes\n";
    Write("src/data/notes.txt", notes);
    PackHost();
  }
  nlohmann::json Catalog() { return nlohmann::json::parse(Slurp(dir_ / "host/01_main_catalog.json")); }
  // Publishes a changed catalog with its hash file, as a host would.
  void PublishCatalog(const nlohmann::json& catalog) {
    std::string text = catalog.dump();
    Write("host/01_main_catalog.json", text);
    Write("host/01_main_catalog.hash", engine::Sha256::Of(text) + "\n");
  }
  // The host's package of a group ("main", "catalogviewer").
  std::string PackageOf(const std::string& group) {
    auto catalog = Catalog();
    for (auto& [name, info] : catalog["packages"].items())
      if (name.rfind(group + "_assets_all_", 0) == 0) return name;
    ADD_FAILURE() << "no package of " << group;
    return {};
  }
  int64_t TotalSize() {
    int64_t total = 0;
    auto catalog = Catalog();
    for (auto& [name, info] : catalog["packages"].items()) total += info["size"].get<int64_t>();
    return total;
  }
  std::vector<std::string> Records() {
    auto store = engine::OpenSqliteStore((dir_ / "data/store.sqlite3").string());
    std::vector<std::string> records;
    for (auto& [k, v] : store->All())
      if (k.rfind("bundlekey", 0) == 0) records.push_back(std::get<std::string>(v));
    return records;
  }
  static std::string Json(const std::string& s) { return nlohmann::json(s).dump(); }
  // A known user with a fresh configuration answer.
  int Play(const std::string& script, const std::string& content = "") {
    return PlayScript(std::string(R"({"setup": {"store": {"APP_REGISTRO_DATE": "2026-01-05 10:00"}, "remote_config": {"android_version": "1.0"}}})") +
                          "\n" + script,
                      content);
  }
  fs::path Cache() const { return dir_ / "data/packages"; }
};

TEST_F(MainContentRoad, FirstDownloadThenEverythingCachedThenANewEdition) {
  // First run: the size warning, the download, the completed panel, the language screen.
  ASSERT_EQ(Play(R"({"until": {"active": "/Canvas/SizeWarning"}, "timeout": 20}
{"expect": {"text": "/Canvas/SizeWarning/DownSize", "contains": "KB"}}
{"tap": "/Canvas/SizeWarning/DownloadButton"}
{"until": {"active": "/Canvas/UpdateCompleted"}, "timeout": 20}
{"until": {"active": "/Canvas/LanguageSelection"}, "timeout": 4}
{"expect": {"store_absent": "bundlekey0"}}
)"),
            0)
      << Err();
  std::vector<std::string> firstFolders;
  for (auto& e : fs::directory_iterator(Cache())) firstFolders.push_back(e.path().filename().string());
  ASSERT_EQ(firstFolders.size(), 2u);

  // Second run: everything is cached, so the language screen opens at once after the check.
  ASSERT_EQ(Play(R"({"until": {"active": "/Canvas/LanguageSelection"}, "timeout": 20}
{"expect": {"not": {"request": {"kind": "download"}}}}
{"expect": {"inactive": "/Canvas/SizeWarning"}}
)"),
            0)
      << Err();

  // A new edition: the old folders are recorded as outdated, the new packages are downloaded, and
  // leaving for the catalog viewer cleans up the catalog viewer's old folder and its record only.
  Publish("second edition");
  ASSERT_EQ(Play(R"({"until": {"active": "/Canvas/SizeWarning"}, "timeout": 20}
{"expect": {"store_absent": "bundlekey2"}}
{"tap": "/Canvas/SizeWarning/DownloadButton"}
{"until": {"active": "/Canvas/LanguageSelection"}, "timeout": 20}
{"call": "UpdateDownloader.GoTo_next_scene"}
{"until": {"scene": "CatalogViewer"}, "timeout": 5}
{"expect": {"text": "/Canvas/Edition", "equals": "second edition"}}
{"expect": {"store": "isVRPlatform", "equals": 0}}
)"),
            0)
      << Err();
  auto store = engine::OpenSqliteStore((dir_ / "data/store.sqlite3").string());
  std::vector<std::string> records;
  for (auto& [k, v] : store->All())
    if (k.rfind("bundlekey", 0) == 0) records.push_back(std::get<std::string>(v));
  ASSERT_EQ(records.size(), 1u);  // the catalog viewer's record went with its folder
  EXPECT_NE(records[0].find("main_assets_all_"), std::string::npos) << records[0];
  EXPECT_TRUE(fs::is_directory(records[0]));  // kept: not a catalog viewer package
  for (auto& f : firstFolders) {
    if (f.rfind("catalogviewer_", 0) == 0) {
      EXPECT_FALSE(fs::exists(Cache() / f)) << f;
    }
  }
  int folders = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(Cache())) ++folders;
  EXPECT_EQ(folders, 3);  // both new packages and the old main one
}

TEST_F(MainContentRoad, AHostThatIsDownDuringTheCatalogCheckShowsTheNetworkError) {
  // Nothing listens on this port: the probe still succeeds on loopback, the catalog check fails.
  ASSERT_EQ(Play(R"({"until": {"active": "/Canvas/NetworkError"}, "timeout": 20}
{"expect": {"active": "/Canvas/CheckingUpdate"}}
{"wait": 5}
{"expect": {"inactive": "/Canvas/SizeWarning"}}
)",
                 "http://127.0.0.1:9/"),
            0)
      << Err();
}

TEST_F(MainContentRoad, AnAlteredPackageSaysTheContentIsDamagedAndRetryStartsFromTheCatalog) {
  std::string package = PackageOf("main");
  std::string good = Slurp(dir_ / "host" / package);
  std::string bad = good;
  bad[bad.size() - 10] ^= 0x55;
  Write("host/" + package, bad);
  ASSERT_EQ(Play(std::string(kConfirmDownload) + R"({"until": {"active": "/Canvas/DownloadFailed"}, "timeout": 20}
{"expect": {"text": "/Canvas/DownloadFailed/Reason", "equals": )" +
                 Json(DeliveryFailure::Words(DeliveryFailure::Kind::Damaged, 0)) + R"(}}
{"expect": {"text": "/CanvasLand/DownloadFailed/Reason", "equals": )" +
                 Json(DeliveryFailure::Words(DeliveryFailure::Kind::Damaged, 0)) + R"(}}
{"expect": {"all": [{"inactive": "/Canvas/DownloadFailed/GoOnButton"}, {"inactive": "/Canvas/SizeWarning"}, {"inactive": "/Canvas/UpdateCompleted"}]}}
{"wait": 5}
{"expect": {"inactive": "/Canvas/LanguageSelection"}}
)"),
            0)
      << Err();
  // The host mends its copy; Retry asks for the catalog again, then the user confirms again.
  Write("host/" + package, good);
  ASSERT_EQ(Play(std::string(kConfirmDownload) + R"({"until": {"active": "/Canvas/UpdateCompleted"}, "timeout": 20}
{"until": {"active": "/Canvas/LanguageSelection"}, "timeout": 4}
)"),
            0)
      << Err();
}

TEST_F(MainContentRoad, AShortPackageFailsWithAWayOnToTheCachedCatalogViewerAndRetryOnceMended) {
  ASSERT_EQ(Play(std::string(kDownloadToLanguage) + R"({"call": "UpdateDownloader.GoTo_next_scene"}
{"until": {"scene": "CatalogViewer"}, "timeout": 5}
)"),
            0)
      << Err();
  // New notes, the same catalog viewer; the host serves the new notes short.
  Publish("second edition", "first edition");
  std::string package = PackageOf("main");
  std::string good = Slurp(dir_ / "host" / package);
  Write("host/" + package, good.substr(0, good.size() / 2));
  ASSERT_EQ(Play(std::string(kConfirmDownload) + R"({"until": {"all": [{"active": "/Canvas/DownloadFailed"}, {"active": "/Canvas/DownloadFailed/GoOnButton"}]}, "timeout": 20}
{"expect": {"active_self": {"field": "UpdateDownloader.GoOnWithCachedUILand"}}}
{"expect": {"text": "/Canvas/DownloadFailed/Reason", "equals": )" +
                 Json(DeliveryFailure::Words(DeliveryFailure::Kind::Damaged, 0)) + R"(}}
{"tap": "/Canvas/DownloadFailed/GoOnButton"}
{"until": {"active": "/Canvas/LanguageSelection"}, "timeout": 2}
{"expect": {"inactive": "/Canvas/DownloadFailed"}}
{"call": "UpdateDownloader.GoTo_next_scene"}
{"until": {"scene": "CatalogViewer"}, "timeout": 5}
{"expect": {"text": "/Canvas/Edition", "equals": "first edition"}}
)"),
            0)
      << Err();
  // Still short: Retry from the failed panel goes through the catalog again.
  ASSERT_EQ(Play(std::string(kConfirmDownload) + R"({"until": {"active": "/Canvas/DownloadFailed"}, "timeout": 20}
{"call": "UpdateDownloader.RetryFailedDownload"}
{"until": {"active": "/Canvas/CheckingUpdate"}, "timeout": 2}
{"until": {"active": "/Canvas/SizeWarning"}, "timeout": 20}
)"),
            0)
      << Err();
}

TEST_F(MainContentRoad, AFailedSizeQueryShowsTheNetworkErrorWhoseRetryChecksAgain) {
  // A catalog without the label the main scene downloads: the size cannot be had.
  auto catalog = Catalog();
  auto keys = catalog["keys"];
  catalog["keys"] = nlohmann::json::array();
  for (auto& k : keys)
    if (k != "main") catalog["keys"].push_back(k);
  catalog["dependencies"].erase("main");
  PublishCatalog(catalog);
  // The error's retry runs the check again (its panel shows), and meets the same fault.
  ASSERT_EQ(Play(R"({"until": {"active": "/Canvas/NetworkError"}, "timeout": 20}
{"expect": {"all": [{"inactive": "/Canvas/SizeWarning"}, {"inactive": "/Canvas/CheckingUpdate"}, {"active_self": {"field": "UpdateChecker.NetworkErrorUI"}}, {"shown": {"field": "UpdateChecker.NetworkErrorUI"}}]}}
{"tap": "/Canvas/NetworkError/RetryButton"}
{"expect": {"all": [{"active": "/Canvas/CheckingUpdate"}, {"inactive": "/Canvas/NetworkError"}]}}
{"until": {"active": "/Canvas/NetworkError"}, "timeout": 20}
{"wait": 5}
{"expect": {"all": [{"inactive": "/Canvas/SizeWarning"}, {"inactive": "/Canvas/Downloading"}, {"inactive": "/Canvas/LanguageSelection"}]}}
)"),
            0)
      << Err();
  // Mended on the host, the next run downloads; a second tap while the download runs changes
  // nothing and no panel is left behind.
  PackHost();
  ASSERT_EQ(Play(std::string(kConfirmDownload) + R"({"call": "UpdateDownloader.Start_Download"}
{"until": {"active": "/Canvas/LanguageSelection"}, "timeout": 20}
{"wait": 5}
{"expect": {"all": [{"inactive": "/Canvas/SizeWarning"}, {"inactive": "/Canvas/UpdateCompleted"}, {"inactive": "/Canvas/Downloading"}, {"inactive": "/Canvas/NetworkError"}]}}
)"),
            0)
      << Err();
  EXPECT_EQ(Records().size(), 0u);
}

TEST_F(MainContentRoad, KeysInAnyOrderNeverGetAListedPackageRecordedOrRemoved) {
  ASSERT_EQ(Play(kDownloadToLanguage),
            0)
      << Err();
  // New notes, the same catalog viewer, and the catalog viewer's package listed after a label.
  Publish("second edition", "first edition");
  const std::string viewer = PackageOf("catalogviewer"), notes = PackageOf("main");
  auto catalog = Catalog();
  nlohmann::json keys = {notes, "main", viewer};
  for (auto& k : catalog["keys"])
    if (k != notes && k != "main" && k != viewer) keys.push_back(k);
  catalog["keys"] = keys;
  PublishCatalog(catalog);
  ASSERT_EQ(Play(std::string(kConfirmDownload) + R"({"until": {"active": "/Canvas/LanguageSelection"}, "timeout": 20}
{"call": "UpdateDownloader.GoTo_next_scene"}
{"until": {"scene": "CatalogViewer"}, "timeout": 5}
{"expect": {"text": "/Canvas/Edition", "equals": "first edition"}}
)"),
            0)
      << Err();
  auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NE(records[0].find("main_assets_all_"), std::string::npos) << records[0];
  EXPECT_EQ(records[0].find(engine::PackageNameOf(notes)), std::string::npos) << records[0];
  EXPECT_TRUE(fs::is_directory(Cache() / engine::PackageNameOf(viewer)));
}

TEST_F(MainContentRoad, ThePartialFileCountsAndTheSizeReadsInTheDevicesNumberFormat) {
  // An earlier run left a resumable part of the notes package.
  const std::string notes = PackageOf("main");
  auto info = Catalog()["packages"][notes];
  auto version = Cache() / engine::PackageNameOf(notes) / info["sha256"].get<std::string>();
  fs::create_directories(version);
  const std::string whole = Slurp(dir_ / "host" / notes);
  const size_t held = whole.size() / 3;
  Write(fs::relative(version / (notes + ".part"), dir_).string(), whole.substr(0, held));
  Write(fs::relative(version / (notes + ".part.json"), dir_).string(), R"({"etag": "", "lastModified": ""})");
  const auto left = DownloadRules::SizeTextOf(TotalSize() - static_cast<int64_t>(held),
                                              engine::NumberFormatFromLocale("es_ES"));
  ASSERT_NE(left.number.find(','), std::string::npos) << left.text();
  ASSERT_EQ(PlayScript(std::string(R"({"setup": {"store": {"APP_REGISTRO_DATE": "2026-01-05 10:00"}, "number_format": "es_ES"}})") + R"(
{"until": {"active": "/Canvas/SizeWarning"}, "timeout": 20}
{"expect": {"text": "/Canvas/SizeWarning/DownSize", "equals": )" + Json(left.text()) + R"(}}
{"expect": {"text": "/Canvas/SizeWarning/HelpText", "equals": )" + Json(left.text() + "\nRequired") + R"(}}
{"tap": "/Canvas/SizeWarning/DownloadButton"}
{"until": {"active": "/Canvas/LanguageSelection"}, "timeout": 20}
)"),
            0)
      << Err();
}

TEST_F(MainContentRoad, AFileWhereTheCacheBelongsIsMovedAsideAndTheDownloadGoesOn) {
  fs::create_directories(dir_ / "data");
  Write("data/packages", "not a folder");
  ASSERT_EQ(Play(std::string(kConfirmDownload) + R"({"until": {"active": "/Canvas/LanguageSelection"}, "timeout": 20}
{"expect": {"request": {"kind": "download", "ok": true, "detail": "moved aside"}}}
)"),
            0)
      << Err();
  EXPECT_TRUE(fs::is_directory(Cache()));
  EXPECT_EQ(Slurp(dir_ / "data/packages.aside-1"), "not a folder");
}

}  // namespace
