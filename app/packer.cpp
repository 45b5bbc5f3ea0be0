/*
 * Turns a content folder into one package per group, a catalog and the catalog's hash file.
 * PackContent runs the stages in a fixed order: manifest, a test write to the output folder, sizes
 * and media facts of each file, scene checks, packages, then the catalog. The stages share one
 * Content; WritePackage relies on the sizes and facts already in it and leaves file name, size and
 * hash in the group for the catalog. Results are written through Output, which uses a temporary
 * name and hashes on the way. Errors are thrown, so a bad scene stops the run before any package
 * is written.
 */
#include "app/packer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/pack_stages.h"
#include "platform/asset_delivery/package_format.h"
#include "platform/engine/error.h"

namespace ward360::app {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using engine::AssetType;
using engine::Error;
using namespace pack;

// ---- writing ----

class Output {
 public:
  // The process id keeps two runs into one folder from writing to the same temporary file.
  explicit Output(const std::string& path) : path_(path), tmp_(path + ".tmp-" + std::to_string(::getpid())) {
    f_ = std::fopen(tmp_.c_str(), "wb");
    if (!f_) throw Error("cannot write " + tmp_ + ": " + std::strerror(errno));
  }
  ~Output() {
    // f_ is still set only when Commit was not reached, as after an exception; the partial file is
    // then removed.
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
    // fclose stands first so that the file is closed even when the flush or sync failed.
    ok = std::fclose(f_) == 0 && ok;
    // Tells the destructor that there is nothing left to close or remove.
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
  // Offsets count from the first asset's data, not from the start of the file: sizes of 100 and
  // 250 give offsets 0 and 100, and a third asset would start at 350.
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
    if (auto e = engine::AssetFactsProblem(p); !e.empty()) throw Error(a.path + ": " + e);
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
      // The last read is usually short and ends the loop through the stream's state; gcount still
      // gives the bytes it got.
      in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
      file.Write(buf.data(), static_cast<size_t>(in.gcount()));
      copied += static_cast<uint64_t>(in.gcount());
    }
    // The header with its sizes and offsets is already written, so a file that grew or shrank
    // would shift everything after it. The throw leaves the temporary file to Output's destructor.
    if (copied != a.size) throw Error(a.path + ": the file changed while it was packed");
  }
  // The name holds the hash of the bytes, so it is known only once they are all written.
  std::string digest = file.Commit((out / (".pack-" + g.name + ".bundle")).string());
  // The name takes the first 32 of the 64 hex digits; the catalog keeps the whole digest.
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
  // An output folder that cannot be written is said before any file is read and hashed.
  fs::create_directories(out, ec);
  if (!fs::is_directory(out, ec)) throw Error(options.output + ": cannot create the output folder");
  {
    fs::path probe = out / ".ward360-write-check";
    std::FILE* f = std::fopen(probe.c_str(), "wb");
    if (!f) throw Error(options.output + ": cannot write in the output folder (" + std::strerror(errno) + ")");
    std::fclose(f);
    fs::remove(probe, ec);
  }

  const size_t total = c.assets.size();
  // Up to 20 files get a line each; above that there is a line per tenth reached: with 50 files
  // the first comes at the fifth, 5 * 10 / 50 = 1.
  const bool perFile = total <= 20;
  int lastTenth = 0;
  for (size_t i = 0; i < total; ++i) {
    Asset& a = c.assets[i];
    a.size = fs::file_size(a.path, ec);
    if (ec) throw Error(a.path + ": cannot read: " + ec.message());
    CompleteFacts(a, options.ffprobe);
    // Loading an asset needs its own package in any case; CheckScenes adds the groups of what a
    // scene resolves.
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
    // labels keeps the order in which labels first appear, which the sorted map would lose; the
    // needs of later assets are merged into the same set.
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
    // The set yields groups once each in manifest order: a scene in group 1 that resolves a video
    // in group 0 gets the packages of 0 and 1, in that order.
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
  // The hash is of the catalog's text exactly as written; the newline belongs to the hash file
  // alone.
  WriteText(result.hashPath, engine::Sha256::Of(text) + "\n");
  result.keys = cat.keys;
  say("wrote " + c.catalog + ".json and " + c.catalog + ".hash (" + std::to_string(c.groups.size()) +
      (c.groups.size() == 1 ? " package, " : " packages, ") + std::to_string(cat.keys.size()) + " keys)");
  return result;
}

}  // namespace ward360::app
