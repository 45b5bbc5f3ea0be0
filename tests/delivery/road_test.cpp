// The road of the main content as a user meets it: the ward360 executable packs a small content,
// serves it from its embedded host on loopback and plays session scripts on the main scene.
#include <filesystem>

#include "platform/engine.h"
#include "platform/local_store.h"
#include "tests/support/exe_fixture.h"

namespace {

namespace fs = std::filesystem;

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
  void Publish(const std::string& edition) {
    Write("src/scenes/CatalogViewer.scene.json",
          R"({"scene": "CatalogViewer", "objects": [{"name": "Canvas", "components": [{"type": "Canvas"}],
              "children": [{"name": "Edition", "components": [{"type": "Text", "fields": {"text": ")" + edition + R"("}}]}]}]})");
    std::string notes;
    while (notes.size() < 40000) notes += edition + " of the ward round notes\n";
    Write("src/data/notes.txt", notes);
    PackHost();
  }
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

}  // namespace
