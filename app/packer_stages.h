#pragma once
// What the packer's stages share: the content as the manifest describes it, and the stages in
// the order PackContent runs them (read the manifest, complete each file's facts, check the
// scenes, write the packages, write the catalog).
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/packer.h"
#include "platform/asset_delivery/package_format.h"
#include "platform/engine/registry.h"

namespace ward360::app::pack {

namespace fs = std::filesystem;
using engine::AssetType;
using engine::Error;

struct Asset {
  size_t group = 0;
  std::string address;
  std::string rel;   // as in the manifest, with '/'
  std::string path;  // on disk, for reading and messages
  engine::AssetType type = engine::AssetType::Text;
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

inline std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// The manifest of the folder root, its files listed but not yet read; throws engine::Error.
Content ReadManifest(const std::filesystem::path& root);
// Clip and picture facts the manifest leaves out, from the file's header or by ffprobe (an
// empty name skips it).
void CompleteFacts(Asset& a, const std::string& ffprobe);
// Every scene passes the runtime's scene checks and names only assets of the content; what its
// fields resolve is added to its needs.
void CheckScenes(Content& c);
// One group's package into out, named after the hash of its bytes.
void WritePackage(Content& c, Group& g, const std::filesystem::path& out);
// The catalog and its hash file, once every package is written.
void WriteCatalog(const Content& c, const std::filesystem::path& out, PackResult& result);

}  // namespace ward360::app::pack
