/*
 * Reads and writes the two formats of asset delivery, the binary package header with its JSON
 * index and the JSON catalog, and computes the SHA-256 digests that tie them to files. Each parser
 * goes from the outside in: nesting, JSON shape, then each entry against limits and against what
 * was read before it, throwing an Error that names the place. An index or catalog is therefore
 * returned only when complete. The lookups on a catalog work on that result and hand out pointers
 * into its package list, which stay valid only while the list is unchanged.
 */
#include "platform/asset_delivery/package_format.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/engine/registry.h"
#include "platform/engine/value.h"

namespace engine {

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Reads exactly n bytes at offset; "" when done, else why not.
std::string PreadAll(int fd, char* out, uint64_t n, uint64_t offset) {
  uint64_t done = 0;
  // pread may return fewer bytes than asked, so the loop goes on from where it stopped. A return
  // of 0 has to end it, or a file shorter than expected would keep it spinning.
  while (done < n) {
    ssize_t r = ::pread(fd, out + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return std::strerror(errno);
    if (r == 0) return "the file ends early";
    done += static_cast<uint64_t>(r);
  }
  return {};
}

// Owns one descriptor for the length of a scope, so the throws in the readers below still close
// it. Copying is deleted because two owners would close the same number twice, the second time
// perhaps after it was given to another file.
class Fd {
 public:
  explicit Fd(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

uint64_t Uint(const Json& j, const char* key, const std::string& where) {
  auto it = j.find(key);
  // The JSON library keeps 5 as unsigned but -5 as signed and 5.0 as floating point, so the latter
  // two are refused here instead of being converted.
  if (it == j.end() || !it->is_number_unsigned())
    throw Error(where + ": \"" + key + "\" must be a non-negative integer");
  return it->get<uint64_t>();
}

// A number of the index within [low, high] (integral when asked); absent: fallback.
double Bounded(const Json& j, const char* key, double low, double high, bool integral, double fallback,
               const std::string& where) {
  auto it = j.find(key);
  if (it == j.end()) return fallback;
  bool ok = integral ? it->is_number_integer() : it->is_number();
  double v = ok ? it->get<double>() : 0;
  // Written as a negated "inside" test so that a NaN, for which both comparisons are false, is
  // refused too.
  if (!ok || !(v >= low && v <= high)) {
    char range[64];
    std::snprintf(range, sizeof range, "%g to %g", low, high);
    throw Error(where + ": \"" + key + "\" must be " + (integral ? "an integer" : "a number") + " from " + range);
  }
  return v;
}

// Reads the length from head[8] to head[15], lowest byte first: 2c 01 and six zeros give 0x2c + 1
// * 256 = 300. The caller must have checked that head is that long. The cast to unsigned char
// keeps bytes from 0x80 up from spreading their sign bit over the higher ones.
uint64_t IndexLength(std::string_view head) {
  uint64_t n = 0;
  for (int i = 0; i < 8; ++i) n |= static_cast<uint64_t>(static_cast<unsigned char>(head[8 + i])) << (8 * i);
  return n;
}

}  // namespace

const char* AssetTypeName(AssetType t) {
  switch (t) {
    case AssetType::Scene: return "scene";
    case AssetType::Video: return "video";
    case AssetType::Audio: return "audio";
    case AssetType::Sprite: return "sprite";
    case AssetType::Text: return "text";
  }
  return "text";
}

// Compares with AssetTypeName, so the spelling lives in one place; a new type has to be added to
// this list as well as to the switch. out is left as it was when no name matches.
bool ParseAssetType(std::string_view name, AssetType& out) {
  for (AssetType t : {AssetType::Scene, AssetType::Video, AssetType::Audio, AssetType::Sprite, AssetType::Text})
    if (name == AssetTypeName(t)) {
      out = t;
      return true;
    }
  return false;
}

// The pointer leads into assets and is lost when that vector changes.
const PackedAsset* PackageIndex::Find(std::string_view key) const {
  for (auto& a : assets)
    if (a.key == key) return &a;
  return nullptr;
}

// The offsets written are counted from the end of the index, not from the start of the file. The
// length of the JSON text therefore does not shift them, and the header can be built in one pass.
std::string EncodePackageHeader(const PackageIndex& index) {
  OrderedJson doc;
  doc["group"] = index.group;
  OrderedJson list = OrderedJson::array();
  for (auto& a : index.assets) {
    OrderedJson e;
    e["key"] = a.key;
    e["type"] = AssetTypeName(a.type);
    e["file"] = a.file;
    e["offset"] = a.offset;
    e["size"] = a.size;
    if (a.type == AssetType::Video) {
      e["frameCount"] = a.frameCount;
      e["frameRate"] = a.frameRate;
    }
    if (a.type == AssetType::Audio) e["length"] = a.length;
    // A video without a known width leaves both sides out, which ParsePackageIndex reads back as
    // 0.
    if (a.type == AssetType::Sprite || (a.type == AssetType::Video && a.width > 0)) {
      e["width"] = a.width;
      e["height"] = a.height;
    }
    list.push_back(std::move(e));
  }
  doc["assets"] = std::move(list);
  std::string text = doc.dump();
  std::string out(kPackageMagic, sizeof kPackageMagic);
  uint64_t n = text.size();
  // Lowest byte first, the order IndexLength reads: 300 becomes 2c 01 followed by six zeros.
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
  return out + text;
}

PackageIndex ReadPackageIndex(const std::string& path) {
  Fd fd(path);
  if (fd.get() < 0) throw Error(path + ": cannot open the package: " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) throw Error(path + ": " + std::strerror(errno));
  uint64_t fileSize = static_cast<uint64_t>(st.st_size);
  std::string head(kPackageHeaderBytes, '\0');
  if (fileSize < kPackageHeaderBytes || !PreadAll(fd.get(), head.data(), kPackageHeaderBytes, 0).empty())
    throw Error(path + ": not a package (no package header)");
  uint64_t n = IndexLength(head);
  // The length is used for a buffer only once the magic matches and it fits in the file. Otherwise
  // head stays at the bare header and ParsePackageIndex reports which of the two was wrong.
  if (std::memcmp(head.data(), kPackageMagic, sizeof kPackageMagic) == 0 && n <= fileSize - kPackageHeaderBytes) {
    head.resize(kPackageHeaderBytes + n);
    if (auto e = PreadAll(fd.get(), head.data() + kPackageHeaderBytes, n, kPackageHeaderBytes); !e.empty())
      throw Error(path + ": " + e);
  }
  return ParsePackageIndex(head, fileSize, path);
}

// head is the beginning of the package and may hold more than the index, while fileSize is the
// size of the whole package. That lets a caller parse with only the first bytes at hand, and the
// asset ranges are still checked against the full size.
PackageIndex ParsePackageIndex(std::string_view head, uint64_t fileSize, const std::string& path) {
  if (fileSize < kPackageHeaderBytes || head.size() < kPackageHeaderBytes ||
      std::memcmp(head.data(), kPackageMagic, sizeof kPackageMagic) != 0)
    throw Error(path + ": not a package (no package header)");
  uint64_t n = IndexLength(head);
  // The first check of the function guarantees that neither subtraction goes below zero. This test
  // finds a length the file cannot hold, the next one a head that was not read far enough.
  if (n > fileSize - kPackageHeaderBytes) throw Error(path + ": the package index runs past the end of the file");
  if (n > head.size() - kPackageHeaderBytes) throw Error(path + ": the package index is cut short");
  std::string_view text = head.substr(kPackageHeaderBytes, n);
  if (auto e = Value::CheckNesting(text); !e.empty()) throw Error(path + ": the package index is " + e);
  // With exceptions off, bad JSON comes back as a discarded value, so it is reported as an Error
  // with the path like the other problems.
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) throw Error(path + ": the package index is not a JSON object");
  PackageIndex index;
  index.dataStart = kPackageHeaderBytes + n;
  uint64_t dataSize = fileSize - index.dataStart;
  if (auto g = doc.find("group"); g != doc.end() && g->is_string()) index.group = *g;
  auto list = doc.find("assets");
  if (list == doc.end() || !list->is_array()) throw Error(path + ": the package index has no \"assets\" array");
  std::set<std::string, std::less<>> keys;
  for (size_t i = 0; i < list->size(); ++i) {
    const Json& e = (*list)[i];
    std::string where = path + ": assets[" + std::to_string(i) + "]";
    if (!e.is_object() || !e.contains("key") || !e["key"].is_string()) throw Error(where + ": needs a \"key\" string");
    PackedAsset a;
    a.key = e["key"];
    // Which of two assets a key would load depends on the reader: neither is right.
    if (!keys.insert(a.key).second) throw Error(where + ": the key " + Quoted(a.key) + " is there twice");
    if (!e.contains("type") || !e["type"].is_string() || !ParseAssetType(e["type"].get<std::string>(), a.type))
      throw Error(where + ": \"type\" must be scene, video, audio, sprite or text");
    if (e.contains("file") && e["file"].is_string()) a.file = e["file"];
    a.offset = Uint(e, "offset", where);
    a.size = Uint(e, "size", where);
    // Subtracting avoids an overflow. With 100 data bytes and offset 90, a size up to 10 passes; a
    // size of 2^64 - 50 is refused, though offset plus size would wrap round to 40.
    if (a.offset > dataSize || a.size > dataSize - a.offset)
      throw Error(where + ": the asset's bytes lie outside the package");
    if (a.type == AssetType::Video) {
      // Bounded returns its fallback for an absent key, so a missing frameCount would pass as 0
      // without this test.
      if (!e.contains("frameCount")) throw Error(where + ": a video needs \"frameCount\"");
      a.frameCount = static_cast<uint64_t>(
          Bounded(e, "frameCount", 0, static_cast<double>(kMaxFrameCount), true, 0, where));
      // Zero lies within the range given to Bounded, so only this test refuses it.
      if (!e.contains("frameRate") || !e["frameRate"].is_number() || !(e["frameRate"].get<double>() > 0))
        throw Error(where + ": a video needs a positive \"frameRate\"");
      a.frameRate = Bounded(e, "frameRate", 0, kMaxFrameRate, false, 0, where);
    }
    if (a.type == AssetType::Audio) a.length = Bounded(e, "length", 0, kMaxAudioSeconds, false, 0, where);
    // Read for every type and 0 when absent, so the sides of an image are optional here.
    a.width = static_cast<int>(Bounded(e, "width", 0, kMaxImageSide, true, 0, where));
    a.height = static_cast<int>(Bounded(e, "height", 0, kMaxImageSide, true, 0, where));
    index.assets.push_back(std::move(a));
  }
  return index;
}

// Applies the parser's upper limits to an asset already in memory and returns the problem as text
// instead of throwing; empty means none. The floating-point tests are negated so that NaN counts
// as outside. All types are treated alike, so fields a type does not use pass at 0.
std::string AssetFactsProblem(const PackedAsset& a) {
  auto outside = [](const char* key, const std::string& range) { return "\"" + std::string(key) + "\" must be " + range; };
  if (a.frameCount > kMaxFrameCount) return outside("frameCount", "at most " + std::to_string(kMaxFrameCount));
  if (!(a.frameRate >= 0 && a.frameRate <= kMaxFrameRate)) return outside("frameRate", "at most 1000");
  if (!(a.length >= 0 && a.length <= kMaxAudioSeconds)) return outside("length", "from 0 to a week of seconds");
  for (auto [key, side] : {std::pair{"width", a.width}, std::pair{"height", a.height}})
    if (side < 0 || side > kMaxImageSide) return outside(key, "from 0 to " + std::to_string(kMaxImageSide));
  return {};
}

// offset counts from the start of the file, so dataStart has to be added to a PackedAsset's
// offset. The whole size is allocated before reading, and a range that runs past the end throws
// instead of returning a shorter string.
std::string ReadFileRange(const std::string& path, uint64_t offset, uint64_t size) {
  Fd fd(path);
  if (fd.get() < 0) throw Error(path + ": cannot open: " + std::strerror(errno));
  std::string out(size, '\0');
  if (auto e = PreadAll(fd.get(), out.data(), size, offset); !e.empty()) throw Error(path + ": " + e);
  return out;
}

bool IsPackageFileName(std::string_view name) {
  // Something must stand before the extension, and a leading dot is refused, which also rules out
  // "..". The characters allowed below include no separator, so an accepted name is one path
  // component.
  if (name.size() <= kPackageExtension.size() || name.size() > 200 || name.front() == '.') return false;
  if (name.substr(name.size() - kPackageExtension.size()) != kPackageExtension) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-')) return false;
  return true;
}

std::string PackageFileName(std::string_view group, std::string_view hash32) {
  return std::string(group) + std::string(kPackageInfix) + std::string(hash32) + std::string(kPackageExtension);
}

// "ui.bundle" gives "ui"; a name without the extension comes back unchanged. The cache names its
// package folders with this result, so changing it would orphan what is already stored.
std::string PackageNameOf(std::string_view fileName) {
  if (fileName.size() >= kPackageExtension.size() &&
      fileName.substr(fileName.size() - kPackageExtension.size()) == kPackageExtension)
    fileName.remove_suffix(kPackageExtension.size());
  return std::string(fileName);
}

// Upper case is refused because digests are compared as plain strings and HexDigest writes lower
// case.
bool IsSha256Hex(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool Catalog::HasKey(std::string_view key) const {
  for (auto& k : keys)
    if (k == key) return true;
  return false;
}

const CatalogPackage* Catalog::FindPackage(std::string_view fileName) const {
  for (auto& p : packages)
    if (p.fileName == fileName) return &p;
  return nullptr;
}

// False means that the key is unknown. True with an empty list is possible, for a key that has no
// entry and names no package. An explicit entry takes precedence, even for a key that is itself a
// package.
bool Catalog::DependenciesOf(std::string_view key, std::vector<const CatalogPackage*>& out) const {
  out.clear();
  if (!HasKey(key)) return false;
  auto it = dependencies.find(key);
  if (it == dependencies.end()) {
    if (auto* p = FindPackage(key)) out.push_back(p);
    return true;
  }
  for (auto& name : it->second)
    if (auto* p = FindPackage(name)) out.push_back(p);
  return true;
}

// Found by elimination: a key that names neither a package nor an asset.
bool IsLabel(const Catalog& c, std::string_view key) {
  return c.HasKey(key) && !c.FindPackage(key) && c.assets.find(key) == c.assets.end();
}

// Starts with the label's packages and takes away those of each other label. If A needs p1 and p2
// and B needs p2 and p3, A keeps p1. Comparing pointers is enough, as both lists point into
// c.packages. Asset keys are passed over, so a package that one of them needs can still be
// exclusive to the label.
bool ExclusiveDependenciesOf(const Catalog& c, std::string_view label, std::vector<const CatalogPackage*>& out) {
  if (!c.DependenciesOf(label, out)) return false;
  std::vector<const CatalogPackage*> others;
  for (auto& k : c.keys) {
    if (k == label || !IsLabel(c, k)) continue;
    c.DependenciesOf(k, others);
    std::erase_if(out, [&](const CatalogPackage* p) { return std::find(others.begin(), others.end(), p) != others.end(); });
  }
  return true;
}

std::string DumpCatalog(const Catalog& c) {
  OrderedJson doc;
  doc["format"] = kCatalogFormat;
  doc["name"] = c.name;
  doc["keys"] = c.keys;
  OrderedJson packages = OrderedJson::object();
  for (auto& p : c.packages) packages[p.fileName] = {{"size", p.size}, {"sha256", p.sha256}};
  doc["packages"] = std::move(packages);
  OrderedJson assets = OrderedJson::object();
  OrderedJson deps = OrderedJson::object();
  // In key order, so the file reads like the list of keys.
  for (auto& k : c.keys) {
    // Entries whose key is not in keys are left out, which matches ParseCatalog refusing such
    // entries.
    if (auto a = c.assets.find(k); a != c.assets.end())
      assets[k] = {{"package", a->second.package}, {"type", AssetTypeName(a->second.type)}};
    if (auto d = c.dependencies.find(k); d != c.dependencies.end()) deps[k] = d->second;
  }
  doc["assets"] = std::move(assets);
  doc["dependencies"] = std::move(deps);
  return doc.dump(1) + "\n";
}

// The sections are read in the order of their references: packages need the keys, and assets and
// dependencies need both keys and packages. Moving one forward would make valid names look
// unknown.
Catalog ParseCatalog(std::string_view text, const std::string& where) {
  if (auto e = Value::CheckNesting(text); !e.empty()) throw Error(where + ": " + e);
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) throw Error(where + ": not a JSON object");
  auto format = doc.find("format");
  if (format == doc.end() || !format->is_number_integer() || format->get<int>() != kCatalogFormat)
    throw Error(where + ": unknown catalog format (this build reads format " + std::to_string(kCatalogFormat) + ")");
  Catalog c;
  if (auto n = doc.find("name"); n != doc.end() && n->is_string()) c.name = *n;
  auto keys = doc.find("keys");
  if (keys == doc.end() || !keys->is_array()) throw Error(where + ": \"keys\" must be an array of strings");
  // Finds repeated keys now and answers the "among the keys" tests of the later sections.
  std::set<std::string, std::less<>> seen;
  for (auto& k : *keys) {
    if (!k.is_string() || k.get<std::string>().empty())
      throw Error(where + ": keys: every key must be a non-empty string");
    if (!seen.insert(k.get<std::string>()).second)
      throw Error(where + ": keys: " + Quoted(k.get<std::string>()) + " twice");
    c.keys.push_back(k);
  }
  auto packages = doc.find("packages");
  if (packages == doc.end() || !packages->is_object()) throw Error(where + ": \"packages\" must be an object");
  uint64_t total = 0;
  for (auto& [name, p] : packages->items()) {
    std::string at = where + ": packages." + name;
    if (!IsPackageFileName(name)) throw Error(at + ": not a package file name");
    // The reordering below also relies on this: it walks the keys, so a package without one would
    // silently drop out.
    if (!seen.count(name)) throw Error(at + ": not among the keys");
    if (!p.is_object()) throw Error(at + ": must be an object");
    CatalogPackage cp;
    cp.fileName = name;
    auto size = p.find("size");
    if (size == p.end() || !size->is_number_unsigned()) throw Error(at + ".size: must be a non-negative integer");
    cp.size = size->get<uint64_t>();
    if (cp.size > kMaxPackageBytes)
      throw Error(at + ".size: " + std::to_string(cp.size) + " bytes is more than a package may hold (" +
                  std::to_string(kMaxPackageBytes) + ")");
    total += cp.size;
    // Tested after each addition, with each size already capped above, so the sum stops growing at
    // the first package that goes over the limit.
    if (total > kMaxCatalogBytes)
      throw Error(at + ".size: the packages together hold more than a catalog may (" +
                  std::to_string(kMaxCatalogBytes) + " bytes)");
    auto sha = p.find("sha256");
    if (sha == p.end() || !sha->is_string() || !IsSha256Hex(sha->get<std::string>()))
      throw Error(at + ".sha256: must be 64 lower-case hex digits");
    cp.sha256 = *sha;
    c.packages.push_back(std::move(cp));
  }
  // Key order, whatever order the object was read in.
  std::vector<CatalogPackage> ordered;
  for (auto& k : c.keys)
    for (auto& p : c.packages)
      if (p.fileName == k) ordered.push_back(p);
  c.packages = std::move(ordered);
  // This section and the dependencies may be absent, but one of the wrong type is an error.
  if (auto assets = doc.find("assets"); assets != doc.end()) {
    if (!assets->is_object()) throw Error(where + ": \"assets\" must be an object");
    for (auto& [key, a] : assets->items()) {
      std::string at = where + ": assets." + key;
      if (!seen.count(key)) throw Error(at + ": not among the keys");
      CatalogAsset ca;
      if (!a.is_object() || !a.contains("package") || !a["package"].is_string() ||
          !c.FindPackage(a["package"].get<std::string>()))
        throw Error(at + ".package: must name a package of the catalog");
      ca.package = a["package"];
      if (!a.contains("type") || !a["type"].is_string() || !ParseAssetType(a["type"].get<std::string>(), ca.type))
        throw Error(at + ".type: must be scene, video, audio, sprite or text");
      c.assets.emplace(key, std::move(ca));
    }
  }
  if (auto deps = doc.find("dependencies"); deps != doc.end()) {
    if (!deps->is_object()) throw Error(where + ": \"dependencies\" must be an object");
    for (auto& [key, list] : deps->items()) {
      std::string at = where + ": dependencies." + key;
      if (!seen.count(key)) throw Error(at + ": not among the keys");
      if (!list.is_array()) throw Error(at + ": must be an array of package names");
      std::vector<std::string> names;
      for (auto& n : list) {
        if (!n.is_string() || !c.FindPackage(n.get<std::string>()))
          throw Error(at + ": " + n.dump() + " is not a package of the catalog");
        names.push_back(n);
      }
      c.dependencies.emplace(key, std::move(names));
    }
  }
  return c;
}

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  if (!ctx_) throw Error("SHA-256: out of memory");
  Reset();
}

Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

// Starting again on the same context drops the bytes fed so far, so one object can hash several
// inputs in turn.
void Sha256::Reset() {
  if (EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr) != 1)
    throw Error("SHA-256: cannot start");
}

void Sha256::Update(const void* data, size_t n) {
  // Empty input is skipped, so data may be null when n is 0.
  if (n && EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data, n) != 1) throw Error("SHA-256: update failed");
}

// Ends the hash and starts a new one, so a second call without an Update gives the digest of empty
// input. Each byte becomes two digits, high half first: 0xaf gives 10 and 15, "af".
std::string Sha256::HexDigest() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), md, &len) != 1) throw Error("SHA-256: final failed");
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    out.push_back(hex[md[i] >> 4]);
    out.push_back(hex[md[i] & 15]);
  }
  Reset();
  return out;
}

std::string Sha256::Of(std::string_view bytes) {
  Sha256 h;
  h.Update(bytes);
  return h.HexDigest();
}

}  // namespace engine
