#pragma once
// The packer's stages, each in a file of its own: the manifest read into a content
// (pack_manifest.cpp), the facts of its media completed (pack_media.cpp), its scenes checked
// (pack_scenes.cpp), then packages, catalog and hash written (packer.cpp).
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/asset_delivery/package_format.h"

namespace ward360::app::pack {

inline std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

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

// Throws engine::Error naming the file at fault.
Content ReadManifest(const std::filesystem::path& root);
// Lengths, sizes and frame facts the manifest leaves out, from the file's header or ffprobe (an
// empty name skips it).
void CompleteFacts(Asset& a, const std::string& ffprobe);
// Every scene passes the runtime's checks and names only assets of the content; what a scene
// refers to becomes a dependency of its address. A row of scene buttons is checked against the
// video list of the scene it opens.
void CheckScenes(Content& c);

}  // namespace ward360::app::pack
