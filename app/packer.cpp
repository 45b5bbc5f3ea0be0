#include "app/packer.h"

#include <algorithm>
#include <filesystem>

#include "app/packer_stages.h"
#include "platform/engine/registry.h"

namespace ward360::app {

using pack::AssetType;
using pack::Error;
namespace fs = std::filesystem;
using pack::Asset;
using pack::Content;

PackResult PackContent(const PackOptions& options, const std::function<void(const std::string&)>& progress) {
  auto say = [&](const std::string& line) {
    if (progress) progress(line);
  };
  fs::path root(options.source), out(options.output);
  std::error_code ec;
  if (!fs::is_directory(root, ec)) throw Error(options.source + ": not a content folder");
  Content c = pack::ReadManifest(root);

  const size_t total = c.assets.size();
  const bool perFile = total <= 20;
  int lastTenth = 0;
  for (size_t i = 0; i < total; ++i) {
    Asset& a = c.assets[i];
    a.size = fs::file_size(a.path, ec);
    if (ec) throw Error(a.path + ": cannot read: " + ec.message());
    pack::CompleteFacts(a, options.ffprobe);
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
  pack::CheckScenes(c);
  auto scenes =
      std::count_if(c.assets.begin(), c.assets.end(), [](const Asset& a) { return a.type == AssetType::Scene; });
  say("checked " + std::to_string(scenes) + (scenes == 1 ? " scene" : " scenes"));

  fs::create_directories(out, ec);
  if (!fs::is_directory(out, ec)) throw Error(options.output + ": cannot create the output folder");
  PackResult result;
  for (auto& g : c.groups) {
    pack::WritePackage(c, g, out);
    result.packages.push_back(g.fileName);
    result.packageBytes += g.package.size;
    say("wrote " + g.fileName + " (" + std::to_string(g.assets.size()) +
        (g.assets.size() == 1 ? " asset, " : " assets, ") + std::to_string(g.package.size) + " bytes)");
  }

  pack::WriteCatalog(c, out, result);
  say("wrote " + c.catalog + ".json and " + c.catalog + ".hash (" + std::to_string(c.groups.size()) +
      (c.groups.size() == 1 ? " package, " : " packages, ") + std::to_string(result.keys.size()) + " keys)");
  return result;
}

}  // namespace ward360::app
