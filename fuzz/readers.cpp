#include "fuzz/readers.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "app/content_host.h"
#include "app/device_wiring.h"
#include "app/scene_counts.h"
#include "app/script.h"
#include "app/settings.h"
#include "platform/asset_delivery.h"
#include "platform/asset_delivery/package_format.h"
#include "platform/cloud_tables.h"
#include "platform/cloud/wire.h"
#include "platform/engine/runtime.h"
#include "platform/engine/value.h"
#include "platform/local_store.h"
#include "platform/remote_config.h"
#include "platform/srt.h"
#include "platform/window/audio.h"
#include "platform/window/png_io.h"
#include "platform/window/text_raster.h"
#include "platform/window/video_decoder.h"

namespace ward360::fuzz {

namespace {

namespace fs = std::filesystem;

// A reader's message must say which file it is about.
std::string Named(const std::exception& e, std::string_view file) {
  std::string what = e.what();
  if (what.rfind(std::string(file) + ":", 0) == 0) return {};
  return "the message does not start with the file's name: " + what;
}

// Every request fails at the next frame, as on a device that is offline.
template <class T>
engine::OperationHandle<T> Offline() {
  auto h = engine::OperationHandle<T>::Create();
  engine::Runtime::Current().Post([h]() mutable { h.state()->Fail("offline"); });
  return h;
}

class OfflineDelivery final : public engine::AssetDeliveryService {
 public:
  engine::OperationHandle<void> InitializeAsync() override { return Offline<void>(); }
  engine::OperationHandle<std::vector<std::string>> CheckForCatalogUpdates() override {
    return Offline<std::vector<std::string>>();
  }
  engine::OperationHandle<std::vector<std::shared_ptr<engine::ResourceLocator>>> UpdateCatalogs(
      std::vector<std::string>) override {
    return Offline<std::vector<std::shared_ptr<engine::ResourceLocator>>>();
  }
  engine::OperationHandle<int64_t> GetDownloadSizeAsync(std::string) override { return Offline<int64_t>(); }
  engine::OperationHandle<void> DownloadDependenciesAsync(std::string) override { return Offline<void>(); }
  engine::OperationHandle<std::shared_ptr<engine::Asset>> LoadAssetAsync(std::string, const std::type_info&) override {
    return Offline<std::shared_ptr<engine::Asset>>();
  }
  engine::OperationHandle<engine::Scene*> LoadSceneAsync(std::string, engine::LoadSceneMode, bool, int) override {
    return Offline<engine::Scene*>();
  }
  engine::OperationHandle<bool> ClearDependencyCacheAsync(std::string) override { return Offline<bool>(); }
  std::vector<std::string> GetAllCachePaths() const override { return {}; }
  bool compressionEnabled() const override { return compression_; }
  void SetCompressionEnabled(bool on) override { compression_ = on; }
  bool ClearAllCachedVersions(std::string_view) override { return false; }
  void SetMainCatalogLocation(std::string) override {}

 private:
  bool compression_ = true;
};

class OfflineCloud final : public engine::CloudTables {
 public:
  void LoadTable(const std::string&, Owner owner, StatusCallback done) override {
    Later(owner, [done] { done(Down()); });
  }
  void GetItem(const std::string&, const engine::CloudItem&, Owner owner, ItemCallback done) override {
    Later(owner, [done] { done(Down(), {}); });
  }
  void PutItem(const std::string&, const engine::CloudItem&, engine::PutCondition, const std::string&, Owner owner,
               StatusCallback done) override {
    Later(owner, [done] { done(Down()); });
  }
  void Scan(const std::string&, const std::vector<std::string>&, int, Owner owner, ScanCallback done) override {
    Later(owner, [done] { done(Down(), {}); });
  }

 private:
  static engine::CloudStatus Down() { return {engine::CloudErrorKind::Network, "Offline", "no connection"}; }
  static void Later(Owner owner, std::function<void()> f) {
    engine::Runtime::Current().Post([owner, f] {
      if (!owner.expired()) f();
    });
  }
};

// The services a run puts in place, none of which reaches outside; taken away again in the
// order a run takes them (the remote configuration before the runtime ends, the store after).
struct OfflineServices {
  OfflineServices() {
    engine::LocalStore::Install(engine::MakeMemoryStore());
    app::HeadlessDeviceKit::Install();
    engine::AssetDelivery::Install(std::make_unique<OfflineDelivery>());
    engine::CloudTables::Install(std::make_unique<OfflineCloud>());
  }
  ~OfflineServices() {
    engine::CloudTables::Install(nullptr);
    engine::AssetDelivery::Install(nullptr);
    app::HeadlessDeviceKit::Uninstall();
    engine::LocalStore::Install(nullptr);
  }
  static void InstallRemoteConfig() {
    auto config = std::make_unique<engine::ScriptedRemoteConfig>();
    config->SetAnswer(std::nullopt);
    engine::RemoteConfig::Install(std::move(config));
  }
};

// Frames a scene the reader accepts runs for: past the first Starts, routines and tweens, while
// each input stays quick.
constexpr int kSceneFrames = 20;

// As `lint-scene` reads a scene; a scene it accepts is then opened and run for a few frames of
// the deterministic clock, so that components meet the odd values it may hold.
std::string Scene(std::string_view bytes) {
  OfflineServices services;
  // One runtime per input: the engine allows one at a time, and the test suite makes its own.
  auto rt = std::make_unique<engine::Runtime>();
  rt->SetLogOutput([](std::string_view, bool) {});
  OfflineServices::InstallRemoteConfig();
  engine::SceneSource src;
  src.file = "fuzz.scene.json";
  src.name = "fuzz";
  src.resolveAssets = false;
  src.text = std::string(bytes);
  try {
    auto scene = rt->ParseScene(src);
    engine::Value doc;
    std::string error;
    if (!engine::Value::Parse(src.text, doc, error)) return "read as a scene but not as a value: " + error;
    app::CheckFixedCounts(doc, src.file);
  } catch (const std::exception& e) {
    engine::RemoteConfig::Install(nullptr);
    return Named(e, src.file);
  }
  auto load = rt->LoadScene(src);
  rt->RunFrames(kSceneFrames);
  std::string problem;
  if (load.Status() != engine::OperationStatus::Succeeded) problem = "an accepted scene did not open: " + load.Error();
  rt->Quit();
  rt->RunFrames(2);
  engine::RemoteConfig::Install(nullptr);
  rt.reset();
  return problem;
}

// Whatever is accepted reads back the same from its own dump.
std::string Catalog(std::string_view bytes) {
  const std::string file = "fuzz_catalog.json";
  try {
    engine::Catalog c = engine::ParseCatalog(bytes, file);
    uint64_t total = 0;
    for (auto& p : c.packages) {
      if (p.size > engine::kMaxPackageBytes) return "a package larger than a package may be";
      total += p.size;
    }
    if (total > engine::kMaxCatalogBytes) return "packages larger together than a catalog may be";
    std::string dump = engine::DumpCatalog(c);
    if (engine::DumpCatalog(engine::ParseCatalog(dump, file)) != dump) return "the catalog does not read back";
  } catch (const std::exception& e) {
    return Named(e, file);
  }
  return {};
}

// The bytes are a whole package file; every asset it lists must lie inside it.
std::string PackageIndex(std::string_view bytes) {
  const std::string file = "fuzz.bundle";
  try {
    engine::PackageIndex index = engine::ParsePackageIndex(bytes, bytes.size(), file);
    if (index.dataStart > bytes.size()) return "the data starts past the end";
    uint64_t room = bytes.size() - index.dataStart;
    for (auto& a : index.assets) {
      if (a.offset > room || a.size > room - a.offset) return "asset " + a.key + " lies outside the package";
      if (auto e = engine::AssetFactsProblem(a); !e.empty()) return "asset " + a.key + " accepted with " + e;
    }
  } catch (const std::exception& e) {
    return Named(e, file);
  }
  return {};
}

std::string RemoteConfig(std::string_view bytes) {
  engine::ConfigValues values;
  std::string error;
  bool ok = engine::ParseConfigDocument(bytes, values, error);
  if (!ok && error.empty()) return "refused without a message";
  return {};
}

std::string Script(std::string_view bytes) {
  const std::string file = "fuzz.jsonl";
  try {
    app::ParseScript(std::string(bytes), file);
  } catch (const std::exception& e) {
    return Named(e, file);
  }
  return {};
}

// The JSON reader every scene, script and settings file goes through: its fast reader must read
// each text exactly as the reference reader does, or leave it to it.
std::string Json(std::string_view bytes) {
  engine::Value fast, reference;
  std::string fastError, referenceError;
  bool fastOk = engine::Value::Parse(bytes, fast, fastError);
  bool referenceOk = engine::Value::ParseByReference(bytes, reference, referenceError);
  if (fastOk != referenceOk)
    return fastOk ? "read, where the reference refuses: " + referenceError : "refused, where the reference reads";
  if (fastOk && !(fast == reference))
    return "read otherwise than the reference: " + fast.Dump() + " against " + reference.Dump();
  if (!fastOk && fastError != referenceError) return "another message than the reference's: " + fastError;
  return {};
}

std::string Settings(std::string_view bytes) {
  const std::string file = "fuzz-settings.json";
  try {
    app::ParseSettings(std::string(bytes), file);
  } catch (const std::exception& e) {
    return Named(e, file);
  }
  return {};
}

std::string Captions(std::string_view bytes) {
  const std::string file = "fuzz.srt";
  engine::SrtResult r = engine::ParseSrt(bytes, file);
  for (auto& m : r.messages)
    if (m.rfind(file + ":", 0) != 0) return "a message without the file's name: " + m;
  for (auto& c : r.cues)
    if (!(c.from <= c.to)) return "a block that ends before it starts";
  return {};
}

// An answer of the identity service or of DynamoDB, read as the client reads each: its status,
// the identity, the credentials, an item, a scan page and the next page's request.
std::string CloudAnswer(std::string_view bytes) {
  namespace cloud = engine::cloud;
  for (int status : {200, 400, 500}) {
    engine::CloudStatus st = cloud::StatusOfAnswer(status, bytes);
    if (status != 200 && st.ok()) return "an error status read as success";
  }
  std::string id, error;
  if (!cloud::ReadGetId(bytes, id, error) && error.empty()) return "no identity without a message";
  engine::cloud::SigningKeys keys;
  int64_t expiration = 0;
  error.clear();
  if (cloud::ReadCredentials(bytes, keys, expiration, error) && expiration <= 0) return "credentials that never held";
  nlohmann::json doc = cloud::AnswerObject(bytes);
  if (!doc.is_object()) return {};
  engine::CloudItem item;
  if (auto it = doc.find("Item"); it != doc.end()) cloud::ItemFromWire(*it, item, error);
  if (auto items = doc.find("Items"); items != doc.end() && items->is_array())
    for (auto& wire : *items) cloud::ItemFromWire(wire, item, error);
  // The client sends the last key back as it came for the next page.
  if (auto last = doc.find("LastEvaluatedKey"); last != doc.end() && last->is_object() && !last->empty())
    (void)cloud::ScanRequest("t", {"a"}, *last).dump();
  return {};
}

// A content folder with files of distinct sizes (so a Content-Range's total names its file) and
// links out of it, and a canary beside it that must never be served.
struct HostFixture {
  fs::path root;
  std::string canary;
  std::map<uint64_t, std::string> filesBySize;
  std::unique_ptr<app::ContentHost> host;

  HostFixture() {
    std::string tmpl = (fs::temp_directory_path() / "ward360-fuzz-host-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    root = tmpl;
    fs::create_directories(root / "content" / "sub");
    for (int i = 0; i < 37; ++i) canary += static_cast<char>("\x01\xfe\x7f\x80"[i % 4] ^ (i * 29));
    Put(root / "canary.txt", canary);
    Put(root / "content" / "a.txt", "0123456789abcdef");
    std::string bundle;
    for (int i = 0; i < 300; ++i) bundle += static_cast<char>('A' + i % 26);
    Put(root / "content" / "sub" / "b.bundle", bundle);
    Put(root / "content" / "empty.bundle", "");
    filesBySize = {{16, "0123456789abcdef"}, {300, bundle}, {0, ""}};
    fs::create_symlink("a.txt", root / "content" / "inside.txt");
    fs::create_symlink(root / "canary.txt", root / "content" / "out.txt");
    fs::create_symlink("../canary.txt", root / "content" / "sub" / "up.txt");
    fs::create_directory_symlink(root, root / "content" / "up");
    host = std::make_unique<app::ContentHost>((root / "content").string());
  }
  ~HostFixture() {
    host.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  static void Put(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
  }
};

// Each answer in turn: a 206 body is the file's bytes in its range; nothing is from outside.
std::string CheckAnswers(const HostFixture& f, std::string_view request, std::string_view out) {
  if (request.find(f.canary) == std::string_view::npos && out.find(f.canary) != std::string_view::npos)
    return "served the canary from outside the folder";
  size_t at = 0;
  while (at < out.size()) {
    if (out.substr(at, 9) != "HTTP/1.1 ") return "an answer does not start with a status line";
    size_t headEnd = out.find("\r\n\r\n", at);
    if (headEnd == std::string_view::npos) return "an answer head without its end";
    std::string_view head = out.substr(at, headEnd + 4 - at);
    at = headEnd + 4;
    int status = std::atoi(std::string(head.substr(9, 3)).c_str());
    auto header = [&](std::string_view name) -> std::string {
      std::string key = "\r\n" + std::string(name) + ": ";
      auto p = head.find(key);
      if (p == std::string_view::npos) return {};
      p += key.size();
      return std::string(head.substr(p, head.find("\r\n", p) - p));
    };
    std::string length = header("Content-Length");
    uint64_t n = length.empty() ? 0 : std::strtoull(length.c_str(), nullptr, 10);
    // A HEAD answer has its length but no body: the next answer follows at once.
    auto answerAt = [&](size_t p) { return p == out.size() || (p < out.size() && out.substr(p, 9) == "HTTP/1.1 "); };
    bool bodyless = n > 0 && (n > out.size() - at || !answerAt(at + n));
    if (bodyless && !answerAt(at)) return "an answer shorter than its length, or stray bytes after it";
    if (status == 206) {
      unsigned long long from = 0, to = 0, total = 0;
      if (std::sscanf(header("Content-Range").c_str(), "bytes %llu-%llu/%llu", &from, &to, &total) != 3)
        return "a 206 without a byte range";
      auto file = f.filesBySize.find(total);
      if (file == f.filesBySize.end()) return "a 206 of no file of the folder";
      if (from > to || to >= total || n != to - from + 1) return "a 206 whose range and length disagree";
      if (!bodyless && out.substr(at, n) != std::string_view(file->second).substr(from, n))
        return "a 206 body that is not the file's bytes";
    }
    if (!bodyless) at += n;
  }
  return {};
}

std::string HttpRequest(std::string_view bytes) {
  static HostFixture fixture;
  std::string out = fixture.host->AnswerBytes(bytes);
  return CheckAnswers(fixture, bytes, out);
}

// The window front end reads media from files taken out of packages: the bytes go to a file of
// this process's own, read back through the front end's own reader.
std::string MediaFile(std::string_view bytes, const char* extension) {
  static const struct Folder {
    fs::path path;
    Folder() {
      std::string tmpl = (fs::temp_directory_path() / "ward360-fuzz-media-XXXXXX").string();
      if (!::mkdtemp(tmpl.data())) std::abort();
      path = tmpl;
    }
    ~Folder() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  } folder;
  std::string path = (folder.path / (std::string("asset") + extension)).string();
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// A reader's message names the file it was given.
std::string NamesFile(const std::string& message, const std::string& path) {
  if (message.rfind(path + ":", 0) == 0) return {};
  return "the message does not start with the file's name: " + message;
}

std::string Sprite(std::string_view bytes) {
  std::string path = MediaFile(bytes, ".png");
  engine::window::Picture p;
  std::string error = engine::window::ReadPng(path, p);
  if (!error.empty()) return NamesFile(error, path);
  if (p.width <= 0 || p.height <= 0 || p.width > engine::kMaxImageSide || p.height > engine::kMaxImageSide)
    return "a picture of " + std::to_string(p.width) + " by " + std::to_string(p.height);
  if (p.rgba.size() != static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 4)
    return "pixels that do not fill the picture";
  return {};
}

std::string Sound(std::string_view bytes) {
  std::string path = MediaFile(bytes, ".wav");
  try {
    auto pcm = engine::window::DecodeAudio(path);
    if (!pcm || pcm->samples.size() % 2) return "a sound that is not whole stereo frames";
  } catch (const std::exception& e) {
    return NamesFile(e.what(), path);
  }
  return {};
}

// A few frames as a player asks for them: the first, one on, a seek far ahead and one back; each
// frame's planes are read whole, as the texture upload reads them.
std::string Video(std::string_view bytes) {
  std::string path = MediaFile(bytes, ".mp4");
  try {
    engine::window::VideoDecoder decoder(path, 1);
    const auto& info = decoder.info();
    if (info.width <= 0 || info.height <= 0 || !(info.frameRate > 0) || info.frameCount < 0)
      return "a video without a picture size or a frame rate";
    for (int64_t index : {int64_t{0}, int64_t{3}, int64_t{200}, int64_t{1}}) {
      auto frame = decoder.Acquire(index, std::chrono::milliseconds(200));
      if (!frame) continue;
      if (frame->width <= 0 || frame->height <= 0) return "a frame without a size";
      unsigned sum = 0;
      for (int i = 0; i < 3; ++i) {
        int w = i == 0 ? frame->width : (frame->width + 1) / 2, h = i == 0 ? frame->height : (frame->height + 1) / 2;
        if (!frame->planes[i] || frame->strides[i] < w) return "a frame whose planes do not hold its picture";
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) sum += frame->planes[i][static_cast<size_t>(y) * frame->strides[i] + x];
      }
      volatile unsigned keep = sum;
      (void)keep;
    }
    if (auto e = decoder.error(); !e.empty()) return NamesFile(e, path);
  } catch (const std::exception& e) {
    return NamesFile(e.what(), path);
  }
  return {};
}

// A scene's text as the window draws it: the first byte picks the size in pixels, the second
// the width to wrap at (0: none), as a Text's font size and its rectangle would. Sizes stay
// small, so that each input is quick: the lines, breaks and bounds are the same at any size.
std::string Text(std::string_view bytes) {
  static engine::window::TextRaster raster;
  if (bytes.size() < 2) return {};
  int pixelSize = 1 + static_cast<unsigned char>(bytes[0]) % 64;
  int wrap = 16 * static_cast<unsigned char>(bytes[1]);
  engine::window::TextBitmap bm = raster.Render(bytes.substr(2), pixelSize, wrap);
  if (bm.width <= 0 || bm.height <= 0 || bm.coverage.size() != static_cast<size_t>(bm.width) * bm.height)
    return "a bitmap that its coverage does not fill";
  return {};
}

}  // namespace

const std::vector<Reader>& Readers() {
  static const std::vector<Reader> readers{
      {"scene", Scene},
      {"catalog", Catalog},
      {"package_index", PackageIndex},
      {"remote_config", RemoteConfig},
      {"script", Script},
      {"settings", Settings},
      {"captions", Captions},
      {"http_request", HttpRequest},
      {"cloud_answer", CloudAnswer},
      {"sprite", Sprite},
      {"sound", Sound},
      {"video", Video},
      {"text", Text},
      {"json", Json},
  };
  return readers;
}

const Reader* FindReader(std::string_view name) {
  for (auto& r : Readers())
    if (name == r.name) return &r;
  return nullptr;
}

}  // namespace ward360::fuzz
