// The asset delivery system against a loopback content host serving a freshly packed content:
// catalogs, sizes, downloads into the package cache (resumed, refused), loads and clearing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/packer.h"
#include "platform/asset_delivery.h"
#include "platform/asset_delivery/package_format.h"
#include "platform/file_system.h"
#include "platform/media.h"
#include "platform/widgets.h"
#include "tests/platform/asset_delivery/content_server.h"
#include "tests/platform/asset_delivery/tiny_content.h"
#include "tests/platform/local_store/recording_sink.h"
#include "tests/platform/local_store/temp_dir.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// These tests run the real delivery service over HTTP against a local host that serves content
// packed for the test. The fixture writes a small source tree, packs it into `site`, and lets
// `server` serve that folder while services made by `Make` keep their catalogs and packages under
// `data`. Requests finish only as frames are stepped, so tests pass each handle through `Wait`,
// and a service has to be initialised with `Ready` before its catalog can be used. Results are
// then compared in three places: the files in the cache, the requests the host saw, and the events
// in `sink`.
class HttpAssetDeliveryTest : public ::testing::Test {
 protected:
  // `server` is already running when this body starts, before anything is packed. That works
  // because it looks into `site` only when a request arrives.
  HttpAssetDeliveryTest() {
    rt->SetTraceSink(&sink);
    content.Write(src);
    Publish();
  }
  // This body runs before the members are destroyed, so a service installed by a test is let go
  // while the runtime and the folders still exist.
  ~HttpAssetDeliveryTest() override { AssetDelivery::Install(nullptr); }

  // Can be called again after the sources change. It replaces `pack`, so `PackageSize`, `Sha` and
  // `Verified` then speak of the new packages; a test that needs an old name must copy it first.
  void Publish() {
    ward360::app::PackOptions o;
    o.source = src.string();
    o.output = site;
    o.ffprobe = "";
    pack = ward360::app::PackContent(o);
  }
  // Each call gives a new service over the same data folder and host, so a second one stands for a
  // later run of the app.
  std::unique_ptr<AssetDeliveryService> Make() {
    HttpAssetDeliveryOptions o;
    o.baseAddress = server.base();
    o.dataFolder = data;
    o.timeout = std::chrono::seconds(5);
    return MakeHttpAssetDelivery(o);
  }

  // Steps frames until the operation completes (its answer comes from another thread); the
  // percent complete seen at each frame goes to percents.
  template <class T>
  OperationHandle<T> Wait(OperationHandle<T> h, std::vector<float>* percents = nullptr) {
    // The limit keeps a request that never answers from hanging the whole test program. A timeout
    // is reported as a failure, and the unfinished handle is still returned.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!h.IsDone() && std::chrono::steady_clock::now() < deadline) {
      rt->Step();
      if (percents) percents->push_back(h.PercentComplete());
      std::this_thread::yield();
    }
    EXPECT_TRUE(h.IsDone()) << "the operation never completed";
    // A finished operation must also have been taken off the runtime's count of outstanding work.
    EXPECT_EQ(rt->realWorkInFlight(), 0);
    return h;
  }
  OperationHandle<void> Ready(AssetDeliveryService& s) {
    auto h = Wait(s.InitializeAsync());
    EXPECT_EQ(h.Status(), OperationStatus::Succeeded) << h.Error();
    return h;
  }
  int64_t Size(AssetDeliveryService& s, const std::string& key) {
    auto h = Wait(s.GetDownloadSizeAsync(key));
    EXPECT_EQ(h.Status(), OperationStatus::Succeeded) << h.Error();
    // -1 cannot be a real size, and it avoids asking an unfinished handle for its result.
    return h.IsDone() ? h.Result() : -1;
  }
  // Index 0 is the package with the main content, including the video, and index 1 is the package
  // of "extra". The tests rely on this order.
  int64_t PackageSize(size_t i) const { return static_cast<int64_t>(fs::file_size(fs::path(site) / pack.packages[i])); }
  std::string Sha(size_t i) const { return Sha256::Of(testutil::ReadFile(site + "/" + pack.packages[i])); }
  // The cache path of a complete package: its name, then the SHA-256 of its bytes, then the file
  // name. The hash is computed from the published file, so the package must still be in `site`.
  std::string Verified(size_t i) const {
    std::string name = PackageNameOf(pack.packages[i]);
    return data + "/packages/" + name + "/" + Sha(i) + "/" + pack.packages[i];
  }
  std::vector<std::string> CacheFolders() const { return FileSystem::GetDirectories(data + "/packages"); }
  // Every file under the package cache, relative to it.
  std::vector<std::string> CacheFiles() const {
    std::vector<std::string> out;
    std::error_code ec;
    // Before the first download there is no cache folder, which counts as having no files.
    if (!fs::exists(data + "/packages")) return out;
    for (auto& e : fs::recursive_directory_iterator(data + "/packages", ec))
      // A verified package's hash marker is part of it, not a side file.
      if (e.is_regular_file() && e.path().extension() != ".verified")
        out.push_back(fs::relative(e.path(), data + "/packages").string());
    return out;
  }

  // Members are built in this order and destroyed in reverse. The runtime therefore outlives the
  // rest, and `dir` exists before the paths made from it.
  std::unique_ptr<Runtime> rt = std::make_unique<Runtime>();  // on the heap: a test may end it first
  testutil::RecordingSink sink;
  testutil::TempDir dir;
  fs::path src = dir.path() / "src";
  std::string site = dir / "site", data = dir / "data";
  testutil::TinyContent content;
  ward360::app::PackResult pack;
  // Declared last so that it is destroyed first: its thread has ended before the folder it serves
  // is deleted.
  testutil::ContentServer server{site};
};

TEST_F(HttpAssetDeliveryTest, FirstRunDownloadsEverythingAndASecondRunFindsItCached) {
  {
    // The block ends this service before the second run is set up, so that run can know only what
    // is on disk.
    auto s = Make();
    Ready(*s);
    EXPECT_TRUE(fs::exists(data + "/catalogs/01_main_catalog.json")) << "the catalog is kept for later runs";
    auto check = Wait(s->CheckForCatalogUpdates());
    ASSERT_EQ(check.Status(), OperationStatus::Succeeded) << check.Error();
    EXPECT_TRUE(check.Result().empty()) << "just fetched: nothing newer";

    const int64_t total = PackageSize(0) + PackageSize(1);
    // "main" needs both packages because its scene uses a picture of "extra", while the other two
    // keys need one package each.
    EXPECT_EQ(Size(*s, "main"), total);
    EXPECT_EQ(Size(*s, "extra"), PackageSize(1));
    EXPECT_EQ(Size(*s, "media/intro.mp4"), PackageSize(0));

    std::vector<float> percents;
    auto dl = Wait(s->DownloadDependenciesAsync("main"), &percents);
    ASSERT_EQ(dl.Status(), OperationStatus::Succeeded) << dl.Error();
    EXPECT_EQ(dl.PercentComplete(), 1.0f);
    // Equal neighbours are allowed, as several frames can pass without new bytes arriving.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << "percent complete never goes back";
    EXPECT_TRUE(fs::is_regular_file(Verified(0)));
    EXPECT_TRUE(fs::is_regular_file(Verified(1)));
    EXPECT_EQ(testutil::ReadFile(Verified(0)), testutil::ReadFile(site + "/" + pack.packages[0]));
    EXPECT_EQ(CacheFiles().size(), 2u) << "no partial or side files stay";
    // Hashed as they came: the first check after the download does not read them again.
    EXPECT_TRUE(fs::is_regular_file(Verified(0) + ".verified"));
    EXPECT_TRUE(fs::is_regular_file(Verified(1) + ".verified"));

    auto downloads = sink.Of("download");
    ASSERT_FALSE(downloads.empty());
    // The last progress event must report the full total, not just some late step towards it.
    EXPECT_EQ(downloads.back(), R"({"ev":"download","target":"main","done_bytes":)" + std::to_string(total) +
                                    R"(,"total_bytes":)" + std::to_string(total) + "}");
    auto requests = sink.Of("request");
    EXPECT_NE(std::find(requests.begin(), requests.end(),
                        R"({"ev":"request","kind":"download","target":"main","ok":true,"detail":"2 packages, )" +
                            std::to_string(total) + R"( bytes"})"),
              requests.end());
    // Asked of the same service, so the finished download has to count at once and not only after
    // a restart.
    EXPECT_EQ(Size(*s, "main"), 0);
  }
  // The next run: the kept catalog, nothing to fetch but the hash, nothing to download.
  auto before = server.seen().size();
  auto s = Make();
  Ready(*s);
  EXPECT_EQ(sink.Of("request").back(), R"({"ev":"request","kind":"catalog-update","target":")" + server.base() +
                                           R"(01_main_catalog","ok":true,"detail":"initialise: kept catalog"})");
  EXPECT_EQ(server.seen().size(), before) << "initialising from the kept catalog asks the host nothing";
  EXPECT_TRUE(Wait(s->CheckForCatalogUpdates()).Result().empty());
  EXPECT_EQ(Size(*s, "main"), 0);
  auto dl = Wait(s->DownloadDependenciesAsync("main"));
  EXPECT_EQ(dl.Status(), OperationStatus::Succeeded);
  EXPECT_EQ(dl.PercentComplete(), 1.0f);
}

TEST_F(HttpAssetDeliveryTest, ANewVersionOfAPackageIsDownloadedBesideTheOldFolder) {
  // `Publish` below overwrites `pack`, so the old name is copied now.
  const std::string oldExtra = pack.packages[1];
  {
    auto s = Make();
    Ready(*s);
    ASSERT_EQ(Wait(s->DownloadDependenciesAsync("main")).Status(), OperationStatus::Succeeded);
  }
  // Only a text of the "extra" package changes. That package gets a new name, while the main one
  // stays as it was and must not be fetched again.
  testutil::WriteTree(src / "texts/note.txt", "version 2");
  Publish();
  ASSERT_NE(pack.packages[1], oldExtra);

  // Installing the service lets the static `AssetDelivery` and `Caching` calls below reach it.
  AssetDelivery::Install(Make());
  auto& s = AssetDelivery::Get();
  // Initialising takes up the catalog kept by the first service, which is now older than the
  // host's. That is what gives the check something to find.
  Ready(s);
  auto check = Wait(AssetDelivery::CheckForCatalogUpdates());
  ASSERT_EQ(check.Status(), OperationStatus::Succeeded) << check.Error();
  ASSERT_EQ(check.Result(), std::vector<std::string>{server.base() + "01_main_catalog"});
  auto update = Wait(AssetDelivery::UpdateCatalogs(check.Result()));
  ASSERT_EQ(update.Status(), OperationStatus::Succeeded) << update.Error();
  ASSERT_EQ(update.Result().size(), 1u);
  auto& keys = update.Result()[0]->Keys();
  // The next check reads four elements from the start, so a shorter list has to stop the test
  // here.
  ASSERT_GE(keys.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 4),
            (std::vector<std::string>{pack.packages[0], pack.packages[1], "main", "extra"}));

  EXPECT_EQ(Size(s, "main"), PackageSize(1)) << "only the new package is missing";
  ASSERT_EQ(Wait(AssetDelivery::DownloadDependenciesAsync("main")).Status(), OperationStatus::Succeeded);
  std::string cache = data + "/packages";
  EXPECT_EQ(Caching::GetAllCachePaths(), std::vector<std::string>{cache});
  std::vector<std::string> folders = {cache + "/" + PackageNameOf(oldExtra),
                                      cache + "/" + PackageNameOf(pack.packages[1]),
                                      cache + "/" + PackageNameOf(pack.packages[0])};
  // Whether the old or the new package name comes first depends on the names themselves, so the
  // expected list is sorted to match the order of the folder listing.
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(CacheFolders(), folders) << "the old version stays until it is cleared";

  EXPECT_TRUE(Caching::ClearAllCachedVersions(PackageNameOf(oldExtra)));
  EXPECT_FALSE(FileSystem::DirectoryExists(cache + "/" + PackageNameOf(oldExtra)));
  // The result tells whether there was something to clear, so a second call for the same name
  // gives false.
  EXPECT_FALSE(Caching::ClearAllCachedVersions(PackageNameOf(oldExtra)));
  // Clearing the old version must leave the new one cached.
  EXPECT_EQ(Size(s, "main"), 0);

  Caching::SetCompressionEnabled(false);
  EXPECT_FALSE(Caching::compressionEnabled());
}

TEST_F(HttpAssetDeliveryTest, AConnectionCutInTheMiddleResumesWithAByteRange) {
  struct Case {
    bool hostIgnoresRanges;
    int secondStatus;
  };
  for (auto c : {Case{false, 206}, Case{true, 200}}) {
    SCOPED_TRACE(c.hostIgnoresRanges ? "the host ignores ranges" : "the host answers ranges");
    // Without this, the second case would find the package already downloaded by the first and ask
    // the host for nothing.
    fs::remove_all(data);
    server.IgnoreRanges(c.hostIgnoresRanges);
    auto s = Make();
    Ready(*s);
    // The host's log runs on across both cases, so the requests seen so far are counted here and
    // cut off before the check below.
    const size_t earlier = server.SeenFor("main_assets_all_").size();
    // The package must be larger than 20000 bytes for the cut to fall inside it. The setting is
    // used up by one answer, so the second download runs to its end.
    server.CutOnce("main_assets_all_", 20000);
    auto first = Wait(s->DownloadDependenciesAsync("media/intro.mp4"));
    ASSERT_EQ(first.Status(), OperationStatus::Failed);
    EXPECT_NE(
        first.Error().find("after 20000 of " + std::to_string(PackageSize(0)) + " bytes (the next download resumes)"),
        std::string::npos)
        << first.Error();
    EXPECT_FALSE(fs::exists(Verified(0))) << "nothing half-written counts as cached";
    // What the next download resumes from is not to download again.
    const int64_t left = PackageSize(0) - 20000;
    // The 20000 bytes already held are subtracted even though the package is not yet complete:
    // with a package of 50000 bytes, 30000 would be left.
    EXPECT_EQ(Size(*s, "media/intro.mp4"), left);

    const size_t eventsBefore = sink.Of("download").size();
    auto second = Wait(s->DownloadDependenciesAsync("media/intro.mp4"));
    ASSERT_EQ(second.Status(), OperationStatus::Succeeded) << second.Error();
    auto seen = server.SeenFor("main_assets_all_");
    seen.erase(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(earlier));
    // One request was cut and one resumed. A third would mean that the client had retried without
    // being asked.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].range, "bytes=20000-");
    // The host's tag is 16 characters of a hash between two quotation marks, which makes 18.
    EXPECT_EQ(seen[1].ifRange.size(), 18u) << "the host's entity tag: " << seen[1].ifRange;
    EXPECT_EQ(seen[1].status, c.secondStatus);
    // With status 200 the whole body comes again from byte 0. Appending it to the 20000 bytes
    // already held would give a different hash, so this shows that the client started over.
    EXPECT_EQ(Sha256::Of(testutil::ReadFile(Verified(0))), Sha(0));
    EXPECT_EQ(Size(*s, "media/intro.mp4"), 0);
    // Only the video's own package is needed here, and the partial file must be gone once it is
    // complete.
    EXPECT_EQ(CacheFiles().size(), 1u);
    auto events = sink.Of("download");
    ASSERT_GT(events.size(), eventsBefore);
    // The progress counts what this download fetches, as the size said, and ends whole.
    EXPECT_NE(events[eventsBefore].find("\"total_bytes\":" + std::to_string(left) + "}"), std::string::npos)
        << events[eventsBefore];
    EXPECT_EQ(events.back(), R"({"ev":"download","target":"media/intro.mp4","done_bytes":)" + std::to_string(left) +
                                 R"(,"total_bytes":)" + std::to_string(left) + "}");
  }
}

TEST_F(HttpAssetDeliveryTest, BytesThatDoNotMatchTheirHashAreRefusedAndNothingIsKept) {
  auto s = Make();
  Ready(*s);
  // The host flips bits in one byte and keeps the length, so the size cannot give the damage away
  // and only the hash can.
  server.Corrupt("extra_assets_all_");
  auto dl = Wait(s->DownloadDependenciesAsync("extra"));
  ASSERT_EQ(dl.Status(), OperationStatus::Failed);
  EXPECT_NE(dl.Error().find(pack.packages[1] + ": the downloaded bytes do not match the catalog's SHA-256"),
            std::string::npos)
      << dl.Error();
  EXPECT_TRUE(CacheFolders().empty()) << "not even an empty folder";
  // The full size is due again. Had the refused bytes been kept as a partial file, the next
  // download would resume from bad data.
  EXPECT_EQ(Size(*s, "extra"), PackageSize(1));
  auto requests = sink.Of("request");
  // Exactly one failed download may be reported. The pattern stops where the reason begins, as its
  // text is checked above.
  EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                          [](auto& r) {
                            return r.find(R"("kind":"download","target":"extra","ok":false,"detail":")") !=
                                   std::string::npos;
                          }),
            1);

  // An empty match turns the corruption off.
  server.Corrupt("");
  EXPECT_EQ(Wait(s->DownloadDependenciesAsync("extra")).Status(), OperationStatus::Succeeded) << "a retry completes";
}

TEST_F(HttpAssetDeliveryTest, ACopyDamagedOnTheDeviceCountsAsMissingAndIsToldOnce) {
  auto s = Make();
  Ready(*s);
  ASSERT_EQ(Wait(s->DownloadDependenciesAsync("main")).Status(), OperationStatus::Succeeded);
  EXPECT_EQ(Size(*s, "main"), 0);
  EXPECT_TRUE(s->TakeDamagedCopies("main").empty());
  struct Case {
    const char* name;
    bool sameSize;  // bytes changed in place (hashed again) or the file cut short
  } cases[] = {{"bytes changed", true}, {"cut short", false}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // Opening for both reading and writing keeps the file's contents and length, so only the one
      // byte in the middle is replaced. The byte there must not be 0x7f already, or nothing would
      // change.
      std::fstream f(Verified(1), std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(PackageSize(1) / 2);
      f.put('\x7f');
    }
    if (!c.sameSize) fs::resize_file(Verified(1), PackageSize(1) - 1);
    // A new modification time: the hash marker no longer vouches for the file.
    fs::last_write_time(Verified(1), fs::last_write_time(Verified(1)) + std::chrono::seconds(5));
    // The whole package counts as missing. A damaged copy is not treated as a partial download to
    // resume from, even when just one byte is gone.
    EXPECT_EQ(Size(*s, "main"), PackageSize(1));
    // The last piece uses the `x` delimiter because its text contains a parenthesis followed by a
    // quotation mark, which would end a plain raw string too early.
    EXPECT_EQ(sink.Of("request").back(), R"({"ev":"request","kind":"size","target":"main","ok":true,"detail":")" +
                                             std::to_string(PackageSize(1)) +
                                             R"x( bytes (1 damaged copy on this device)"})x");
    EXPECT_EQ(s->TakeDamagedCopies("main"), std::vector<std::string>{pack.packages[1]});
    EXPECT_TRUE(s->TakeDamagedCopies("main").empty()) << "told once";
    // The damaged package also belongs to "extra", but the finding was recorded for "main", the
    // key whose size was asked.
    EXPECT_TRUE(s->TakeDamagedCopies("extra").empty()) << "by the key that asked";
    ASSERT_EQ(Wait(s->DownloadDependenciesAsync("main")).Status(), OperationStatus::Succeeded);
    EXPECT_EQ(testutil::ReadFile(Verified(1)), testutil::ReadFile(site + "/" + pack.packages[1]));
    EXPECT_EQ(Size(*s, "main"), 0);
    EXPECT_TRUE(s->TakeDamagedCopies("main").empty());
  }
  // A package that was never downloaded is missing, not damaged.
  fs::remove(Verified(0));
  // The package file alone was removed, so a hash marker left beside it must not be enough to
  // count the package as present.
  EXPECT_EQ(Size(*s, "main"), PackageSize(0));
  EXPECT_TRUE(s->TakeDamagedCopies("main").empty());
}

TEST_F(HttpAssetDeliveryTest, LoadsReadScenesClipsAndTextsDownloadingWhatTheyNeed) {
  auto s = Make();
  Ready(*s);
  // Nothing has been downloaded yet, so this load has to fetch the package first.
  auto clip = Wait(s->LoadAssetAsync("media/intro.mp4", typeid(VideoClip)));
  ASSERT_EQ(clip.Status(), OperationStatus::Succeeded) << clip.Error();
  auto* v = dynamic_cast<VideoClip*>(clip.Result().get());
  ASSERT_NE(v, nullptr);
  // 90 frames at 30 per second, a clip of three seconds.
  EXPECT_EQ(v->frameCount, 90u);
  EXPECT_EQ(v->frameRate, 30);
  EXPECT_EQ(v->key, "media/intro.mp4");
  // Its file is copied out of the package when a decoder first asks for it, not at the load.
  std::string files = fs::path(Verified(0)).parent_path() / "files";
  EXPECT_FALSE(fs::exists(files)) << "nothing extracted before a decoder asks";
  const std::string& file = v->File();
  EXPECT_EQ(testutil::ReadFile(file), content.clip) << "the clip is extracted for a decoder";
  EXPECT_EQ(file.rfind(files + "/", 0), 0u) << file;
  EXPECT_EQ(v->File(), file) << "once";

  auto text = Wait(s->LoadAssetAsync("captions/intro_es.srt", typeid(TextAsset)));
  ASSERT_EQ(text.Status(), OperationStatus::Succeeded) << text.Error();
  EXPECT_EQ(dynamic_cast<TextAsset*>(text.Result().get())->text, "1\n00:00:00,000 --> 00:00:02,000\nHola\n");
  auto audio = Wait(s->LoadAssetAsync("audio/narration.wav", typeid(AudioClip)));
  ASSERT_EQ(audio.Status(), OperationStatus::Succeeded) << audio.Error();
  auto* narration = dynamic_cast<AudioClip*>(audio.Result().get());
  EXPECT_FLOAT_EQ(narration->length, 0.5f);
  // A file that cannot be made reads as none, with the reason.
  std::string extraFiles = fs::path(Verified(1)).parent_path() / "files";
  // A plain file takes the place of the folder that extraction needs. This works because nothing
  // of this package has been extracted so far: the text and the audio were loaded, but no file was
  // asked for.
  testutil::WriteFile(extraFiles, "in the way");
  EXPECT_EQ(narration->File(), "");
  EXPECT_NE(narration->fileError().find("cannot extract \"audio/narration.wav\""), std::string::npos)
      << narration->fileError();
  // The obstacle has to go, or the picture below could not be copied out either.
  fs::remove(extraFiles);
  {
    // While a front end that decodes files is open, the file is made where the asset loads.
    FileAsset::SetFilesWanted(true);
    auto picture = Wait(s->LoadAssetAsync("pics/card.png", typeid(Sprite)));
    // The switch is static and outlives the test, so it is turned off before the assertion, which
    // would otherwise leave it on when it fails.
    FileAsset::SetFilesWanted(false);
    ASSERT_EQ(picture.Status(), OperationStatus::Succeeded) << picture.Error();
    EXPECT_FALSE(fs::is_empty(extraFiles)) << "copied out at the load";
  }

  struct Bad {
    std::string key;
    const std::type_info* type;
    std::string message;
  };
  // Three different refusals: an address of another type, a key the catalog lacks, and a label,
  // which is a valid key but names no single asset.
  for (auto& b :
       std::vector<Bad>{{"media/intro.mp4", &typeid(Sprite), "the asset \"media/intro.mp4\" is a video, not a sprite"},
                        {"media/none.mp4", &typeid(VideoClip), "no key \"media/none.mp4\" in the catalog"},
                        {"main", &typeid(TextAsset), "\"main\" is not an asset address of the catalog"}}) {
    auto h = Wait(s->LoadAssetAsync(b.key, *b.type));
    EXPECT_EQ(h.Status(), OperationStatus::Failed) << b.key;
    EXPECT_NE(h.Error().find(b.message), std::string::npos) << h.Error();
  }

  // The scene's fields resolve from the packages: the clip's and the picture's.
  auto scene = Wait(s->LoadSceneAsync("scenes/Viewer.scene.json", LoadSceneMode::Single, true, 100));
  ASSERT_EQ(scene.Status(), OperationStatus::Succeeded) << scene.Error();
  ASSERT_NE(rt->activeScene(), nullptr);
  EXPECT_EQ(rt->activeScene()->name(), "Viewer");
  auto* screen = rt->FindPath("/Screen");
  ASSERT_NE(screen, nullptr);
  // The clip and the sprite are checked for null first, so a field left unresolved fails the test
  // instead of crashing it.
  ASSERT_NE(screen->GetComponent<VideoPlayer>()->clip(), nullptr);
  EXPECT_EQ(screen->GetComponent<VideoPlayer>()->clip()->frameCount, 90u);
  ASSERT_NE(screen->GetComponent<Image>()->sprite(), nullptr);
  EXPECT_EQ(screen->GetComponent<Image>()->sprite()->width, 64);
  EXPECT_EQ(sink.Of("request").back(),
            R"({"ev":"request","kind":"scene-load","target":"scenes/Viewer.scene.json","ok":true,"detail":"Viewer"})");

  auto notScene = Wait(s->LoadSceneAsync("note", LoadSceneMode::Single, true, 100));
  EXPECT_EQ(notScene.Status(), OperationStatus::Failed);
  EXPECT_NE(notScene.Error().find("the asset \"note\" is a text, not a scene"), std::string::npos) << notScene.Error();
  EXPECT_EQ(rt->activeScene()->name(), "Viewer") << "a failed load leaves the open scene";

  // Releasing the last reference lets the asset go.
  std::weak_ptr<Asset> held = clip.Result();
  // `held` does not keep the asset alive, so it expires only if nothing else, the open scene
  // included, holds this object. `v` and `file` must not be used from here on.
  clip.Release();
  EXPECT_TRUE(held.expired());
}

TEST_F(HttpAssetDeliveryTest, AHostThatIsDownFailsRequestsWithAMessage) {
  auto s = Make();
  Ready(*s);
  // Stopped only after `Ready`, so the catalog is loaded and the failures below come from the
  // requests themselves.
  server.Stop();
  auto check = Wait(s->CheckForCatalogUpdates());
  ASSERT_EQ(check.Status(), OperationStatus::Failed);
  // The check asks for the catalog's small hash file first, so that is the address named in the
  // message.
  EXPECT_NE(check.Error().find(server.base() + "01_main_catalog.hash: cannot connect"), std::string::npos)
      << check.Error();
  auto dl = Wait(s->DownloadDependenciesAsync("main"));
  EXPECT_EQ(dl.Status(), OperationStatus::Failed);
  EXPECT_TRUE(CacheFiles().empty());

  // This removes the kept catalog as well. With it in place, initialising would succeed without
  // the host.
  fs::remove_all(data);
  auto fresh = Make();
  auto init = Wait(fresh->InitializeAsync());
  EXPECT_EQ(init.Status(), OperationStatus::Failed) << "nothing kept and nothing to fetch";
  // A service whose initialisation failed must still answer later requests with an error, not
  // leave them pending.
  auto size = Wait(fresh->GetDownloadSizeAsync("main"));
  EXPECT_EQ(size.Status(), OperationStatus::Failed);
  EXPECT_NE(size.Error().find("no catalog is loaded"), std::string::npos) << size.Error();
}

TEST_F(HttpAssetDeliveryTest, ClearDependencyCacheRemovesThePackagesOfAKey) {
  auto s = Make();
  Ready(*s);
  ASSERT_EQ(Wait(s->DownloadDependenciesAsync("main")).Status(), OperationStatus::Succeeded);
  auto clear = Wait(s->ClearDependencyCacheAsync("extra"));
  ASSERT_EQ(clear.Status(), OperationStatus::Succeeded) << clear.Error();
  EXPECT_TRUE(clear.Result());
  // The folder of the cleared package goes too, and the main package stays although "main" depends
  // on both.
  EXPECT_EQ(CacheFolders(), std::vector<std::string>{data + "/packages/" + PackageNameOf(pack.packages[0])});
  EXPECT_EQ(Size(*s, "main"), PackageSize(1));
}

}  // namespace

namespace {

TEST_F(HttpAssetDeliveryTest, ExclusiveDependenciesLeaveOutWhatAnotherLabelNeeds) {
  auto s = Make();
  Ready(*s);
  // The scene of "main" shows a picture of "extra": "extra" has no package of its own.
  struct Case {
    // "main" needs packages 0 and 1, but "extra" also needs 1, so only 0 is exclusive. The one
    // package of "extra" is needed by "main" too, which leaves an empty list.
    std::string label;
    std::vector<std::string> packages;
  } cases[] = {{"main", {PackageNameOf(pack.packages[0])}}, {"extra", {}}};
  for (auto& c : cases) {
    auto h = Wait(s->GetExclusiveDependenciesAsync(c.label));
    ASSERT_EQ(h.Status(), OperationStatus::Succeeded) << c.label << ": " << h.Error();
    EXPECT_EQ(h.Result(), c.packages) << c.label;
  }
  // An unknown label has to fail. An empty list would look the same as the valid answer for
  // "extra".
  auto unknown = Wait(s->GetExclusiveDependenciesAsync("nothing"));
  EXPECT_EQ(unknown.Status(), OperationStatus::Failed);
  EXPECT_NE(unknown.Error().find("no key \"nothing\""), std::string::npos) << unknown.Error();
}

// The runtime that started a request ends before it: the request's answer goes to no freed
// runtime and not to the next one, whether the host answers late or the service is ended first.
TEST_F(HttpAssetDeliveryTest, ARuntimeThatEndsBeforeItsRequestIsLeftAlone) {
  for (bool answered : {true, false}) {
    auto s = Make();
    Ready(*s);
    // Held only after `Ready`, which in the first round has to fetch the catalog from this host.
    server.Hold(true);
    auto h = s->CheckForCatalogUpdates();
    // The request must really be waiting at the host before the runtime ends, otherwise the test
    // would not reach the case it is about.
    ASSERT_TRUE(server.AwaitHeldRequest()) << answered;
    // Reset first, because a plain assignment would build the new runtime while the old one still
    // exists.
    rt.reset();
    rt = std::make_unique<Runtime>();
    if (answered) {
      server.Hold(false);
      // The second check steps the new runtime while the host releases the first request, which
      // gives the late answer a chance to go astray. It also shows that the service still works
      // with the new runtime.
      auto check = Wait(s->CheckForCatalogUpdates());
      EXPECT_EQ(check.Status(), OperationStatus::Succeeded) << check.Error();
    }
    // In the second round the host is still holding the request when the service is destroyed.
    s.reset();
    // A few frames, so that a completion wrongly queued on the new runtime would be delivered
    // before the checks.
    rt->RunFrames(3);
    // The handle belongs to the ended runtime and stays unfinished for good, even when the host
    // did answer.
    EXPECT_FALSE(h.IsDone()) << answered;
    EXPECT_EQ(rt->realWorkInFlight(), 0) << answered;
    // Lets the request still waiting in the second round go. After the first round it changes
    // nothing.
    server.Hold(false);
  }
}

}  // namespace
