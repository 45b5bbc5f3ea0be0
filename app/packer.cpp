#include "app/packer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>

#include "app/paths.h"
#include "app/scene_counts.h"
#include "platform/asset_delivery/package_format.h"
#include "platform/engine/registry.h"
#include "platform/engine/runtime.h"

extern char** environ;

namespace ward360::app {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using engine::AssetType;
using engine::Error;

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

struct Asset {
  size_t group = 0;
  std::string address;
  std::string rel;   // as in the manifest, with '/'
  std::string path;  // on disk, for reading and messages
  AssetType type = AssetType::Text;
  std::vector<std::string> labels;
  std::optional<uint64_t> frameCount;
  std::optional<double> frameRate, length;
  std::optional<int> width, height;
  uint64_t size = 0;
  std::set<size_t> needs;  // groups whose packages a load of this asset needs
};

struct Group {
  std::string name;
  std::vector<std::string> labels;
  std::vector<size_t> assets;
  std::string fileName;
  engine::CatalogPackage package;
};

struct Content {
  std::string catalog = "01_main_catalog";
  std::vector<Group> groups;
  std::vector<Asset> assets;
  std::map<std::string, size_t, std::less<>> byAddress;
};

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

AssetType TypeFromName(const std::string& file) {
  std::string f = Lower(file);
  if (EndsWith(f, ".scene.json")) return AssetType::Scene;
  std::string ext = fs::path(f).extension().string();
  for (auto e : {".mp4", ".webm", ".mkv", ".mov", ".m4v", ".ogv"})
    if (ext == e) return AssetType::Video;
  for (auto e : {".wav", ".ogg", ".mp3", ".opus", ".flac", ".m4a"})
    if (ext == e) return AssetType::Audio;
  for (auto e : {".png", ".jpg", ".jpeg", ".webp"})
    if (ext == e) return AssetType::Sprite;
  return AssetType::Text;
}

bool ValidGroupName(const std::string& n) {
  if (n.empty() || n.size() > 64 ||
      !(std::islower(static_cast<unsigned char>(n[0])) || std::isdigit(static_cast<unsigned char>(n[0]))))
    return false;
  for (char c : n)
    if (!(std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_' ||
          c == '-'))
      return false;
  return n.find(engine::kPackageInfix) == std::string::npos;
}

// A key as authors may write it: printable, and never mistaken for a package name.
std::string KeyProblem(const std::string& k) {
  if (k.empty()) return "is empty";
  for (char c : k)
    if (static_cast<unsigned char>(c) < 0x20) return "holds a control character";
  if (k.find(engine::kPackageInfix) != std::string::npos || EndsWith(k, engine::kPackageExtension))
    return "looks like a package name (\"" + std::string(engine::kPackageInfix) + "\", \".bundle\")";
  return {};
}

std::vector<std::string> Strings(const Json& j, const std::string& where) {
  std::vector<std::string> out;
  if (!j.is_array()) throw Error(where + ": expected an array of strings");
  for (auto& s : j) {
    if (!s.is_string()) throw Error(where + ": expected an array of strings");
    out.push_back(s);
  }
  return out;
}

// ---- media facts ----

uint32_t Be32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint32_t Le32(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

std::string Head(const std::string& path, size_t n) {
  std::ifstream in(path, std::ios::binary);
  std::string s(n, '\0');
  in.read(s.data(), static_cast<std::streamsize>(n));
  s.resize(static_cast<size_t>(in.gcount()));
  return s;
}

bool PngSize(const std::string& path, int& w, int& h) {
  std::string s = Head(path, 24);
  if (s.size() < 24 || s.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || s.compare(12, 4, "IHDR") != 0) return false;
  auto* p = reinterpret_cast<const unsigned char*>(s.data());
  w = static_cast<int>(Be32(p + 16));
  h = static_cast<int>(Be32(p + 20));
  return w > 0 && h > 0;
}

bool JpegSize(const std::string& path, int& w, int& h) {
  std::string s = Head(path, 1 << 20);
  auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size(), i = 2;
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return false;
  while (i + 9 < n) {
    if (p[i] != 0xFF) return false;
    unsigned char m = p[i + 1];
    if (m == 0xFF) {
      ++i;
      continue;
    }
    size_t len = (size_t(p[i + 2]) << 8) | p[i + 3];
    bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (sof) {
      h = (p[i + 5] << 8) | p[i + 6];
      w = (p[i + 7] << 8) | p[i + 8];
      return w > 0 && h > 0;
    }
    i += 2 + len;
  }
  return false;
}

bool WavLength(const std::string& path, double& seconds) {
  std::ifstream in(path, std::ios::binary);
  unsigned char riff[12];
  if (!in.read(reinterpret_cast<char*>(riff), 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0)
    return false;
  uint32_t byteRate = 0;
  std::error_code ec;
  uint64_t fileSize = fs::file_size(path, ec);
  unsigned char chunk[8];
  while (in.read(reinterpret_cast<char*>(chunk), 8)) {
    uint32_t size = Le32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      unsigned char fmt[16];
      if (size < 16 || !in.read(reinterpret_cast<char*>(fmt), 16)) return false;
      byteRate = Le32(fmt + 8);
      in.seekg(size - 16 + (size & 1), std::ios::cur);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!byteRate) return false;
      // A writer that streamed may leave the size unset; the file's end bounds it.
      uint64_t at = static_cast<uint64_t>(in.tellg());
      uint64_t bytes = std::min<uint64_t>(size, fileSize > at ? fileSize - at : 0);
      seconds = static_cast<double>(bytes) / byteRate;
      return true;
    } else {
      in.seekg(size + (size & 1), std::ios::cur);
    }
  }
  return false;
}

// ffprobe's JSON about path, without a shell; nullopt when it cannot be run or fails.
std::optional<Json> Probe(const std::string& exe, const std::vector<std::string>& args, const std::string& path) {
  if (exe.empty()) return std::nullopt;
  std::vector<std::string> argv = {exe, "-v", "error"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.insert(argv.end(), {"-of", "json", "--", path});
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  int pipefd[2];
  if (::pipe(pipefd) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipefd[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, exe.c_str(), &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipefd[1]);
  std::string out;
  if (rc == 0) {
    char buf[4096];
    for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
  }
  ::close(pipefd[0]);
  if (rc != 0) return std::nullopt;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  Json doc = Json::parse(out, nullptr, false);
  if (doc.is_discarded()) return std::nullopt;
  return doc;
}

double Rate(const std::string& r) {
  auto slash = r.find('/');
  try {
    double num = std::stod(r.substr(0, slash));
    double den = slash == std::string::npos ? 1 : std::stod(r.substr(slash + 1));
    return den > 0 ? num / den : 0;
  } catch (...) {
    return 0;
  }
}

double Number(const Json& j) {
  if (j.is_number()) return j.get<double>();
  if (j.is_string()) try {
      return std::stod(j.get<std::string>());
    } catch (...) {
    }
  return 0;
}

void CompleteFacts(Asset& a, const std::string& ffprobe) {
  auto stream = [&](const char* entries) -> Json {
    auto doc = Probe(ffprobe, {"-select_streams", "v:0", "-show_entries", entries}, a.path);
    if (!doc || !doc->contains("streams") || !(*doc)["streams"].is_array() || (*doc)["streams"].empty()) return Json();
    return (*doc)["streams"][0];
  };
  const std::string noProbe = ffprobe.empty() ? " (reading it needs ffprobe)" : " (ffprobe could not read it)";
  switch (a.type) {
    case AssetType::Video:
      if (!a.frameCount || !a.frameRate) {
        Json s = stream("stream=nb_frames,r_frame_rate,avg_frame_rate,duration,width,height");
        double rate = s.is_object() ? Rate(s.value("avg_frame_rate", s.value("r_frame_rate", ""))) : 0;
        double frames = s.is_object() && s.contains("nb_frames") ? Number(s["nb_frames"]) : 0;
        if (frames <= 0 && s.is_object() && s.contains("duration")) frames = std::round(Number(s["duration"]) * rate);
        if (!a.frameRate && rate > 0) a.frameRate = rate;
        if (!a.frameCount && frames > 0) a.frameCount = static_cast<uint64_t>(frames);
        if (s.is_object() && !a.width && s.contains("width")) a.width = static_cast<int>(Number(s["width"]));
        if (s.is_object() && !a.height && s.contains("height")) a.height = static_cast<int>(Number(s["height"]));
      }
      if (!a.frameCount || !a.frameRate || !(*a.frameRate > 0))
        throw Error(a.path + ": a video needs \"frameCount\" and \"frameRate\" in the manifest" + noProbe);
      break;
    case AssetType::Audio:
      if (!a.length) {
        double len = 0;
        if (WavLength(a.path, len)) {
          a.length = len;
        } else if (auto doc = Probe(ffprobe, {"-show_entries", "format=duration"}, a.path);
                   doc && doc->contains("format") && (*doc)["format"].contains("duration")) {
          a.length = Number((*doc)["format"]["duration"]);
        }
      }
      if (!a.length || *a.length < 0)
        throw Error(a.path + ": an audio clip needs \"length\" (seconds) in the manifest" + noProbe);
      break;
    case AssetType::Sprite:
      if (!a.width || !a.height) {
        int w = 0, h = 0;
        if (PngSize(a.path, w, h) || JpegSize(a.path, w, h)) {
        } else if (Json s = stream("stream=width,height"); s.is_object()) {
          w = static_cast<int>(Number(s.value("width", Json(0))));
          h = static_cast<int>(Number(s.value("height", Json(0))));
        }
        if (!a.width && w > 0) a.width = w;
        if (!a.height && h > 0) a.height = h;
      }
      if (!a.width || !a.height)
        throw Error(a.path + ": a sprite needs \"width\" and \"height\" in the manifest" + noProbe);
      break;
    default: break;
  }
}

// ---- the manifest ----

// A manifest path as a path inside the source folder, or throws.
fs::path Inside(const fs::path& root, const std::string& rel, const std::string& where) {
  fs::path p(rel);
  if (rel.empty() || p.is_absolute())
    throw Error(where + ": " + Quoted(rel) + " must be a path relative to the content folder");
  for (auto& part : p)
    if (part == "..") throw Error(where + ": " + Quoted(rel) + " leaves the content folder");
  std::error_code ec;
  fs::path full = root / p;
  if (!fs::exists(full, ec)) throw Error(where + ": " + (root / p).string() + " does not exist");
  // Symbolic links must not lead out of the folder either.
  auto canonRoot = fs::weakly_canonical(root, ec);
  auto canon = fs::weakly_canonical(full, ec);
  auto rootStr = canonRoot.string(), fileStr = canon.string();
  if (fileStr != rootStr && fileStr.rfind(rootStr + "/", 0) != 0)
    throw Error(where + ": " + full.string() + " lies outside the content folder");
  return full;
}

template <class T>
std::optional<T> Fact(const Json& e, const char* key, const std::string& where) {
  auto it = e.find(key);
  if (it == e.end()) return std::nullopt;
  if constexpr (std::is_same_v<T, uint64_t> || std::is_same_v<T, int>) {
    if (!it->is_number_integer() || it->get<int64_t>() <= 0)
      throw Error(where + "." + key + ": expected a positive integer");
    return static_cast<T>(it->get<int64_t>());
  } else {
    if (!it->is_number() || !(it->get<double>() > 0)) throw Error(where + "." + key + ": expected a positive number");
    return it->get<double>();
  }
}

void AddAsset(Content& c, Asset a, const std::string& where) {
  if (auto p = KeyProblem(a.address); !p.empty()) throw Error(where + ": the address " + Quoted(a.address) + " " + p);
  if (auto [it, fresh] = c.byAddress.emplace(a.address, c.assets.size()); !fresh)
    throw Error(where + ": the address " + Quoted(a.address) + " is given twice (also " + c.assets[it->second].path +
                ")");
  c.groups[a.group].assets.push_back(c.assets.size());
  c.assets.push_back(std::move(a));
}

Content ReadManifest(const fs::path& root) {
  std::string manifestPath = (root / "manifest.json").string();
  std::string text;
  try {
    text = ReadFile(manifestPath);
  } catch (const std::exception& e) {
    throw Error(manifestPath + ": the content folder needs a manifest (" + e.what() + ")");
  }
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) throw Error(manifestPath + ": not a JSON object");
  Content c;
  for (auto& [k, v] : doc.items())
    if (k != "catalog" && k != "groups") throw Error(manifestPath + ": unknown key " + Quoted(k));
  if (auto it = doc.find("catalog"); it != doc.end()) {
    if (!it->is_string() || it->get<std::string>().empty() || it->get<std::string>().find('/') != std::string::npos)
      throw Error(manifestPath + ": catalog: expected a file name without folders");
    c.catalog = *it;
  }
  auto groups = doc.find("groups");
  if (groups == doc.end() || !groups->is_array() || groups->empty())
    throw Error(manifestPath + ": \"groups\" must be a non-empty array");
  std::set<std::string> names;
  for (size_t gi = 0; gi < groups->size(); ++gi) {
    const Json& g = (*groups)[gi];
    std::string where = manifestPath + ": groups[" + std::to_string(gi) + "]";
    if (!g.is_object()) throw Error(where + ": expected an object");
    for (auto& [k, v] : g.items())
      if (k != "name" && k != "labels" && k != "files") throw Error(where + ": unknown key " + Quoted(k));
    Group group;
    if (!g.contains("name") || !g["name"].is_string() || !ValidGroupName(g["name"]))
      throw Error(where + ".name: a group needs a name of lower-case letters, digits, '_' and '-'");
    group.name = g["name"];
    if (!names.insert(group.name).second)
      throw Error(where + ".name: the group " + Quoted(group.name) + " is given twice");
    if (g.contains("labels")) group.labels = Strings(g["labels"], where + ".labels");
    c.groups.push_back(group);
    if (!g.contains("files") || !g["files"].is_array() || g["files"].empty())
      throw Error(where + ".files: a group needs a non-empty array of files");
    for (size_t fi = 0; fi < g["files"].size(); ++fi) {
      const Json& e = g["files"][fi];
      std::string at = where + ".files[" + std::to_string(fi) + "]";
      Asset a;
      a.group = gi;
      std::optional<AssetType> type;
      std::optional<std::string> address;
      if (e.is_string()) {
        a.rel = e;
      } else if (e.is_object()) {
        for (auto& [k, v] : e.items())
          if (k != "file" && k != "address" && k != "labels" && k != "type" && k != "frameCount" && k != "frameRate" &&
              k != "length" && k != "width" && k != "height")
            throw Error(at + ": unknown key " + Quoted(k));
        if (!e.contains("file") || !e["file"].is_string()) throw Error(at + ": needs a \"file\" string");
        a.rel = e["file"];
        if (e.contains("address")) {
          if (!e["address"].is_string()) throw Error(at + ".address: expected a string");
          address = e["address"].get<std::string>();
        }
        if (e.contains("labels")) a.labels = Strings(e["labels"], at + ".labels");
        if (e.contains("type")) {
          AssetType t;
          if (!e["type"].is_string() || !engine::ParseAssetType(e["type"].get<std::string>(), t))
            throw Error(at + ".type: expected scene, video, audio, sprite or text");
          type = t;
        }
        a.frameCount = Fact<uint64_t>(e, "frameCount", at);
        a.frameRate = Fact<double>(e, "frameRate", at);
        a.length = Fact<double>(e, "length", at);
        a.width = Fact<int>(e, "width", at);
        a.height = Fact<int>(e, "height", at);
      } else {
        throw Error(at + ": expected a file path or an object with \"file\"");
      }
      fs::path full = Inside(root, a.rel, at);
      std::error_code ec;
      if (fs::is_directory(full, ec)) {
        if (address) throw Error(at + ": a folder takes no \"address\" (its files are addressed by their paths)");
        std::vector<fs::path> files;
        for (auto it = fs::recursive_directory_iterator(full, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
          if (it->is_regular_file()) files.push_back(it->path());
        if (ec) throw Error(at + ": cannot list " + full.string() + ": " + ec.message());
        std::sort(files.begin(), files.end());
        for (auto& f : files) {
          Asset each = a;
          each.rel = fs::relative(f, root).generic_string();
          each.path = f.string();
          each.address = each.rel;
          each.type = type.value_or(TypeFromName(each.rel));
          AddAsset(c, std::move(each), at);
        }
        continue;
      }
      if (!fs::is_regular_file(full, ec)) throw Error(at + ": " + full.string() + " is not a file");
      a.rel = fs::path(a.rel).lexically_normal().generic_string();
      a.path = full.string();
      a.address = address.value_or(a.rel);
      a.type = type.value_or(TypeFromName(a.rel));
      AddAsset(c, std::move(a), at);
    }
  }
  // Labels share the catalog's keys with addresses.
  for (auto& g : c.groups)
    for (auto& l : g.labels) {
      if (auto p = KeyProblem(l); !p.empty()) throw Error(manifestPath + ": the label " + Quoted(l) + " " + p);
      if (c.byAddress.count(l)) throw Error(manifestPath + ": " + Quoted(l) + " is both a label and an asset address");
    }
  for (auto& a : c.assets)
    for (auto& l : a.labels) {
      if (auto p = KeyProblem(l); !p.empty())
        throw Error(manifestPath + ": the label " + Quoted(l) + " of " + a.rel + " " + p);
      if (c.byAddress.count(l)) throw Error(manifestPath + ": " + Quoted(l) + " is both a label and an asset address");
    }
  return c;
}

// ---- scenes ----

// Every asset a scene names must be in the content; what its fields resolve when it loads is a
// dependency of the scene's address.
class SceneRefs {
 public:
  SceneRefs(Content& c, Asset& scene) : c_(c), scene_(scene) {}

  void Walk(const engine::Value& doc) {
    if (const auto* objects = doc.Find("objects"); objects && objects->isArray())
      for (auto& o : objects->items()) Object(o, "");
  }

 private:
  void Object(const engine::Value& o, const std::string& parent) {
    const auto* name = o.Find("name");
    std::string path = parent + "/" + (name && name->isString() ? name->asString() : "?");
    if (const auto* comps = o.Find("components"); comps && comps->isArray())
      for (auto& comp : comps->items()) Component(comp, path);
    if (const auto* children = o.Find("children"); children && children->isArray())
      for (auto& ch : children->items()) Object(ch, path);
  }

  void Component(const engine::Value& comp, const std::string& path) {
    const auto* type = comp.Find("type");
    const auto* fields = comp.Find("fields");
    if (!type || !type->isString() || !fields || !fields->isObject()) return;
    const engine::ClassInfo* info = engine::Registry::Get().Find(type->asString());
    if (!info) return;
    for (auto& [k, v] : fields->members()) {
      const auto* f = info->FindField(k);
      std::string where = scene_.path + ": " + path + ": " + info->name + "." + k;
      std::string t = f ? f->typeName : "";
      if (t == "asset")
        Key(v, where, true);
      else if (t == "array of asset")
        Each(v, where, true);
      else if (t == "asset reference")
        Key(v, where, false);
      else if (t == "array of asset reference")
        Each(v, where, false);
      else
        Nested(v, where);
    }
  }

  void Each(const engine::Value& v, const std::string& where, bool resolved) {
    if (!v.isArray()) return;
    for (size_t i = 0; i < v.items().size(); ++i) Key(v.items()[i], where + "[" + std::to_string(i) + "]", resolved);
  }

  // Records and other values: {"asset": "key"} wherever it appears.
  void Nested(const engine::Value& v, const std::string& where) {
    if (v.isObject()) {
      if (v.members().size() == 1 && v.members()[0].first == "asset" && v.members()[0].second.isString()) {
        Key(v, where, false);
        return;
      }
      for (auto& [k, m] : v.members()) Nested(m, where + "." + k);
    } else if (v.isArray()) {
      for (size_t i = 0; i < v.items().size(); ++i) Nested(v.items()[i], where + "[" + std::to_string(i) + "]");
    }
  }

  void Key(const engine::Value& v, const std::string& where, bool resolved) {
    if (v.isNull()) return;
    std::string key;
    if (!engine::AssetKeyOf(v, key).empty()) return;  // the scene checks reported the form
    if (key.empty()) {
      // An empty asset reference is a reference not set; an asset field must name something.
      if (resolved) throw Error(where + ": names no asset");
      return;
    }
    auto it = c_.byAddress.find(key);
    if (it == c_.byAddress.end()) throw Error(where + ": no asset " + Quoted(key) + " in the content");
    if (resolved) scene_.needs.insert(c_.assets[it->second].group);
  }

  Content& c_;
  Asset& scene_;
};

void CheckScenes(Content& c) {
  std::optional<engine::Runtime> own;
  if (!engine::Runtime::Exists()) {
    own.emplace();
    own->SetLogOutput([](std::string_view, bool) {});
  }
  auto& rt = engine::Runtime::Current();
  for (auto& a : c.assets) {
    if (a.type != AssetType::Scene) continue;
    engine::SceneSource src;
    src.file = a.path;
    src.name = fs::path(a.rel).stem().stem().string();
    src.text = ReadFile(a.path);
    src.resolveAssets = false;
    rt.ParseScene(src);  // throws Error naming the file, object and field
    engine::Value doc;
    std::string err;
    engine::Value::Parse(src.text, doc, err);
    CheckFixedCounts(doc, a.path);
    SceneRefs(c, a).Walk(doc);
  }
}

// ---- writing ----

class Output {
 public:
  explicit Output(const std::string& path) : path_(path), tmp_(path + ".tmp-" + std::to_string(::getpid())) {
    f_ = std::fopen(tmp_.c_str(), "wb");
    if (!f_) throw Error("cannot write " + tmp_ + ": " + std::strerror(errno));
  }
  ~Output() {
    if (f_) {
      std::fclose(f_);
      std::remove(tmp_.c_str());
    }
  }
  void Write(const char* data, size_t n) {
    if (n && std::fwrite(data, 1, n, f_) != n) throw Error("cannot write " + tmp_ + ": " + std::strerror(errno));
    hash_.Update(data, n);
    bytes_ += n;
  }
  // Synced and renamed into place: a host serving the folder meanwhile never serves half a
  // file. Returns the SHA-256 of what was written.
  std::string Commit(const std::string& target = "") {
    std::string digest = hash_.HexDigest();
    bool ok = std::fflush(f_) == 0 && ::fsync(::fileno(f_)) == 0;
    ok = std::fclose(f_) == 0 && ok;
    f_ = nullptr;
    std::string to = target.empty() ? path_ : target;
    if (!ok || std::rename(tmp_.c_str(), to.c_str()) != 0) {
      std::string e = std::strerror(errno);
      std::remove(tmp_.c_str());
      throw Error("cannot write " + to + ": " + e);
    }
    return digest;
  }
  uint64_t bytes() const { return bytes_; }

 private:
  std::string path_, tmp_;
  std::FILE* f_ = nullptr;
  engine::Sha256 hash_;
  uint64_t bytes_ = 0;
};

void WritePackage(Content& c, Group& g, const fs::path& out) {
  engine::PackageIndex index;
  index.group = g.name;
  uint64_t offset = 0;
  for (size_t i : g.assets) {
    Asset& a = c.assets[i];
    engine::PackedAsset p;
    p.key = a.address;
    p.type = a.type;
    p.file = a.rel;
    p.offset = offset;
    p.size = a.size;
    p.frameCount = a.frameCount.value_or(0);
    p.frameRate = a.frameRate.value_or(0);
    p.length = a.length.value_or(0);
    p.width = a.width.value_or(0);
    p.height = a.height.value_or(0);
    offset += a.size;
    index.assets.push_back(std::move(p));
  }
  std::string header = engine::EncodePackageHeader(index);
  Output file((out / (".pack-" + g.name)).string());
  file.Write(header.data(), header.size());
  std::vector<char> buf(1 << 20);
  for (size_t i : g.assets) {
    Asset& a = c.assets[i];
    std::ifstream in(a.path, std::ios::binary);
    if (!in) throw Error(a.path + ": cannot read: " + std::strerror(errno));
    uint64_t copied = 0;
    while (in) {
      in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
      file.Write(buf.data(), static_cast<size_t>(in.gcount()));
      copied += static_cast<uint64_t>(in.gcount());
    }
    if (copied != a.size) throw Error(a.path + ": the file changed while it was packed");
  }
  // The name holds the hash of the bytes, so it is known only once they are all written.
  std::string digest = file.Commit((out / (".pack-" + g.name + ".bundle")).string());
  g.fileName = engine::PackageFileName(g.name, digest.substr(0, 32));
  std::error_code ec;
  fs::rename(out / (".pack-" + g.name + ".bundle"), out / g.fileName, ec);
  if (ec) {
    fs::remove(out / (".pack-" + g.name + ".bundle"), ec);
    throw Error("cannot write " + (out / g.fileName).string() + ": " + ec.message());
  }
  g.package.fileName = g.fileName;
  g.package.size = static_cast<int64_t>(file.bytes());
  g.package.sha256 = digest;
}

void WriteText(const fs::path& path, const std::string& text) {
  Output f(path.string());
  f.Write(text.data(), text.size());
  f.Commit();
}

}  // namespace

PackResult PackContent(const PackOptions& options, const std::function<void(const std::string&)>& progress) {
  auto say = [&](const std::string& line) {
    if (progress) progress(line);
  };
  fs::path root(options.source), out(options.output);
  std::error_code ec;
  if (!fs::is_directory(root, ec)) throw Error(options.source + ": not a content folder");
  Content c = ReadManifest(root);

  const size_t total = c.assets.size();
  const bool perFile = total <= 20;
  int lastTenth = 0;
  for (size_t i = 0; i < total; ++i) {
    Asset& a = c.assets[i];
    a.size = fs::file_size(a.path, ec);
    if (ec) throw Error(a.path + ": cannot read: " + ec.message());
    CompleteFacts(a, options.ffprobe);
    a.needs.insert(a.group);
    if (perFile) {
      say("[" + std::to_string(i + 1) + "/" + std::to_string(total) + "] " + c.groups[a.group].name + ": " + a.rel +
          " (" + engine::AssetTypeName(a.type) + ")");
    } else if (int tenth = static_cast<int>((i + 1) * 10 / total); tenth > lastTenth) {
      lastTenth = tenth;
      say("[" + std::to_string(tenth * 10) + "%] " + std::to_string(i + 1) + "/" + std::to_string(total) +
          " files read");
    }
  }
  CheckScenes(c);
  auto scenes =
      std::count_if(c.assets.begin(), c.assets.end(), [](const Asset& a) { return a.type == AssetType::Scene; });
  say("checked " + std::to_string(scenes) + (scenes == 1 ? " scene" : " scenes"));

  fs::create_directories(out, ec);
  if (!fs::is_directory(out, ec)) throw Error(options.output + ": cannot create the output folder");
  PackResult result;
  for (auto& g : c.groups) {
    WritePackage(c, g, out);
    result.packages.push_back(g.fileName);
    result.packageBytes += g.package.size;
    say("wrote " + g.fileName + " (" + std::to_string(g.assets.size()) +
        (g.assets.size() == 1 ? " asset, " : " assets, ") + std::to_string(g.package.size) + " bytes)");
  }

  engine::Catalog cat;
  cat.name = c.catalog;
  for (auto& g : c.groups) {
    cat.keys.push_back(g.fileName);
    cat.packages.push_back(g.package);
    cat.dependencies[g.fileName] = {g.fileName};
  }
  // A label depends on what a load of each of its assets needs.
  std::vector<std::string> labels;
  std::map<std::string, std::set<size_t>> labelNeeds;
  auto label = [&](const std::string& l, const Asset& a) {
    if (!labelNeeds.count(l)) labels.push_back(l);
    labelNeeds[l].insert(a.needs.begin(), a.needs.end());
  };
  for (auto& g : c.groups)
    for (auto& l : g.labels)
      for (size_t i : g.assets) label(l, c.assets[i]);
  for (auto& a : c.assets)
    for (auto& l : a.labels) label(l, a);
  auto names = [&](const std::set<size_t>& groups) {
    std::vector<std::string> out;
    for (size_t gi : groups) out.push_back(c.groups[gi].fileName);
    return out;
  };
  for (auto& l : labels) {
    cat.keys.push_back(l);
    cat.dependencies[l] = names(labelNeeds[l]);
  }
  for (auto& a : c.assets) {
    cat.keys.push_back(a.address);
    cat.assets[a.address] = {c.groups[a.group].fileName, a.type};
    cat.dependencies[a.address] = names(a.needs);
  }
  std::string text = engine::DumpCatalog(cat);
  // The catalog before its hash file: a device that sees the new hash finds the new catalog.
  result.catalogPath = (out / (c.catalog + ".json")).string();
  result.hashPath = (out / (c.catalog + ".hash")).string();
  WriteText(result.catalogPath, text);
  WriteText(result.hashPath, engine::Sha256::Of(text) + "\n");
  result.keys = cat.keys;
  say("wrote " + c.catalog + ".json and " + c.catalog + ".hash (" + std::to_string(c.groups.size()) +
      (c.groups.size() == 1 ? " package, " : " packages, ") + std::to_string(cat.keys.size()) + " keys)");
  return result;
}

}  // namespace ward360::app
