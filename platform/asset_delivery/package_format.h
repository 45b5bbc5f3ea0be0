#pragma once
// The published content's formats: packages and catalogs. The packer writes them, the content
// host serves them as plain files, the asset delivery system reads them.
//
// Package: one file "<group>_assets_all_<hash>.bundle", <hash> the first 32 hex digits of the
// SHA-256 of the whole file (so a new version is a new name).
//   bytes 0-7     magic "W360PKG1"
//   bytes 8-15    length N of the index, unsigned 64-bit little-endian
//   N bytes       the index, JSON:
//                   {"group": "main",
//                    "assets": [{"key": "media/intro.mp4", "type": "video", "file": "media/intro.mp4",
//                                "offset": 0, "size": 1234, "frameCount": 300, "frameRate": 30}, ...]}
//                 type is scene, video, audio, sprite or text; offset counts from the first byte
//                 after the index; a video adds frameCount and frameRate (and width, height when
//                 known), an audio clip its length in seconds, a sprite its width and height.
//   the assets' bytes, one after another, in index order.
//
// Catalog: "<name>.json", with the packages beside it:
//   {"format": 1, "name": "01_main_catalog",
//    "keys": ["main_assets_all_<hash>.bundle", ..., "<label>", ..., "<address>", ...],
//    "packages": {"main_assets_all_<hash>.bundle": {"size": 123, "sha256": "<64 hex>"}},
//    "assets": {"<address>": {"package": "main_assets_all_<hash>.bundle", "type": "video"}},
//    "dependencies": {"<package, label or address>": ["main_assets_all_<hash>.bundle", ...]}}
// keys lists the package file names first, then the labels, then the asset addresses. A key
// without a dependencies entry depends on nothing, except a package, which depends on itself.
// "<name>.hash" lies beside it: the SHA-256 of the catalog file as 64 lower-case hex digits and
// a newline; devices compare it with the one they kept to find out whether to update.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

inline constexpr char kPackageMagic[8] = {'W', '3', '6', '0', 'P', 'K', 'G', '1'};
inline constexpr size_t kPackageHeaderBytes = 16;  // magic and index length
inline constexpr std::string_view kPackageExtension = ".bundle";
inline constexpr std::string_view kPackageInfix = "_assets_all_";
inline constexpr int kCatalogFormat = 1;
// No package is larger, and no catalog's packages together: sizes from outside stay far from
// overflowing any sum of them.
inline constexpr uint64_t kMaxPackageBytes = uint64_t{1} << 40;
inline constexpr uint64_t kMaxCatalogBytes = uint64_t{1} << 50;

// An asset's facts are bounded where a package is read (and made), so that no reader of them
// allocates, counts or times past what a device could play.
inline constexpr int kMaxImageSide = 16384;                  // sprite and video width and height
inline constexpr uint64_t kMaxFrameCount = uint64_t{1} << 27;  // about 52 days at 30 frames a second
inline constexpr double kMaxFrameRate = 1000;
inline constexpr double kMaxAudioSeconds = 7 * 24 * 3600;

enum class AssetType { Scene, Video, Audio, Sprite, Text };
// "scene", "video", "audio", "sprite", "text".
const char* AssetTypeName(AssetType t);
bool ParseAssetType(std::string_view name, AssetType& out);

struct PackedAsset {
  std::string key;
  AssetType type = AssetType::Text;
  std::string file;  // where it came from in the content folder, for extensions and messages
  uint64_t offset = 0;
  uint64_t size = 0;
  uint64_t frameCount = 0;    // video
  double frameRate = 0;       // video
  double length = 0;          // audio, seconds
  int width = 0, height = 0;  // sprite (video when known)
};

struct PackageIndex {
  std::string group;
  std::vector<PackedAsset> assets;
  uint64_t dataStart = 0;  // file offset of the first asset byte
  const PackedAsset* Find(std::string_view key) const;
};

// What is out of bounds in an asset's facts, naming the key ("" when nothing is).
std::string AssetFactsProblem(const PackedAsset& asset);

// Magic, index length and index of a package whose assets have their offsets and sizes set.
std::string EncodePackageHeader(const PackageIndex& index);
// Reads and checks the index of the package file at path (every asset inside the file, no key
// twice); throws Error naming path.
PackageIndex ReadPackageIndex(const std::string& path);
// The same from the file's first bytes (header and index at least) and its whole size.
PackageIndex ParsePackageIndex(std::string_view head, uint64_t fileSize, const std::string& path);
// size bytes at offset of the file, or throws Error naming path.
std::string ReadFileRange(const std::string& path, uint64_t offset, uint64_t size);

// A package file name that is safe as one path component: letters, digits, '.', '_', '-', not
// starting with '.', ending in ".bundle".
bool IsPackageFileName(std::string_view name);
// "<group>_assets_all_<hash32>.bundle".
std::string PackageFileName(std::string_view group, std::string_view hash32);
// The file name without ".bundle" (the package's name in the cache).
std::string PackageNameOf(std::string_view fileName);
bool IsSha256Hex(std::string_view s);

struct CatalogPackage {
  std::string fileName;
  uint64_t size = 0;  // at most kMaxPackageBytes
  std::string sha256;
};
struct CatalogAsset {
  std::string package;
  AssetType type = AssetType::Text;
};

struct Catalog {
  std::string name;
  std::vector<std::string> keys;
  std::vector<CatalogPackage> packages;  // in key order
  std::map<std::string, CatalogAsset, std::less<>> assets;
  std::map<std::string, std::vector<std::string>, std::less<>> dependencies;

  bool HasKey(std::string_view key) const;
  const CatalogPackage* FindPackage(std::string_view fileName) const;
  // The packages key depends on, in catalog order; false when the catalog has no such key.
  bool DependenciesOf(std::string_view key, std::vector<const CatalogPackage*>& out) const;
};

// The labels of a catalog: keys that are neither packages nor asset addresses.
bool IsLabel(const Catalog& catalog, std::string_view key);
// The packages label depends on that no other label depends on, in catalog order; false when
// the catalog has no such key.
bool ExclusiveDependenciesOf(const Catalog& catalog, std::string_view label, std::vector<const CatalogPackage*>& out);

std::string DumpCatalog(const Catalog& catalog);
// Reads and checks a catalog (every name, size, hash and dependency); throws Error starting with
// where.
Catalog ParseCatalog(std::string_view text, const std::string& where);

// SHA-256, incrementally (OpenSSL EVP).
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void Update(const void* data, size_t n);
  void Update(std::string_view s) { Update(s.data(), s.size()); }
  // 64 lower-case hex digits; the hasher starts over afterwards.
  std::string HexDigest();
  void Reset();
  static std::string Of(std::string_view bytes);

 private:
  void* ctx_;
};

}  // namespace engine
