/*
 * Reads manifest.json into a Content: groups, their assets, and an index from address to asset,
 * stopping with an Error that names the place at the first problem. ReadManifest checks the group
 * and file entries in order, resolves each path inside the content folder, and hands the finished
 * asset to AddAsset, which gives it its index and enters it in its group. Assets and groups refer
 * to one another by position, so both vectors may only grow at the end.
 */
#include "app/pack_stages.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/paths.h"
#include "platform/engine/error.h"
#include "platform/engine/value.h"

namespace ward360::app::pack {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using engine::AssetType;
using engine::Error;

namespace {

bool EndsWith(std::string_view s, std::string_view suffix) {
  // Without the size test the subtraction would wrap for a short s, and substr would throw.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string Lower(std::string s) {
  // tolower is undefined for a negative char, hence the cast; bytes of UTF-8 names can be
  // negative.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

AssetType TypeFromName(const std::string& file) {
  std::string f = Lower(file);
  // Tested before the extension, which for intro.scene.json is only .json and would make the scene
  // a text.
  if (EndsWith(f, ".scene.json")) return AssetType::Scene;
  std::string ext = fs::path(f).extension().string();
  for (auto e : {".mp4", ".webm", ".mkv", ".mov", ".m4v", ".ogv"})
    if (ext == e) return AssetType::Video;
  for (auto e : {".wav", ".ogg", ".mp3", ".opus", ".flac", ".m4a"})
    if (ext == e) return AssetType::Audio;
  for (auto e : {".png", ".jpg", ".jpeg", ".webp"})
    if (ext == e) return AssetType::Sprite;
  // An unknown extension is no error: notes.csv, a plain .json or a name without a dot is packed
  // as text.
  return AssetType::Text;
}

bool ValidGroupName(const std::string& n) {
  // From 1 to 64 characters, the first a lower-case letter or a digit: intro_2 passes, while
  // _intro and Intro do not.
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
  // The answer is the rest of a sentence that starts with the quoted key; empty means the key is
  // fine.
  if (k.empty()) return "is empty";
  // As unsigned, the bytes of UTF-8 text beyond ASCII are 0x80 and up and pass; as signed chars
  // they would count as below 0x20.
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


// ---- the manifest ----

// A manifest path as a path inside the source folder, or throws.
fs::path Inside(const fs::path& root, const std::string& rel, const std::string& where) {
  fs::path p(rel);
  if (rel.empty() || p.is_absolute())
    throw Error(where + ": " + Quoted(rel) + " must be a path relative to the content folder");
  // Refused even where the path would come back inside, as in a/../b.png.
  for (auto& part : p)
    if (part == "..") throw Error(where + ": " + Quoted(rel) + " leaves the content folder");
  std::error_code ec;
  fs::path full = root / p;
  if (!fs::exists(full, ec)) throw Error(where + ": " + (root / p).string() + " does not exist");
  // Symbolic links must not lead out of the folder either.
  auto canonRoot = fs::weakly_canonical(root, ec);
  // Both sides are resolved before they are compared, so a root that is itself a link still
  // matches its files.
  auto canon = fs::weakly_canonical(full, ec);
  auto rootStr = canonRoot.string(), fileStr = canon.string();
  // The slash after the root keeps a neighbour out: with the root /data/content,
  // /data/content-old/a.png shares the prefix but not the slash.
  if (fileStr != rootStr && fileStr.rfind(rootStr + "/", 0) != 0)
    throw Error(where + ": " + full.string() + " lies outside the content folder");
  return full;
}

// An optional media fact: nullopt when the key is absent, so that CompleteFacts can fill it in
// later; a value that is present must be above zero. For the integer types 24.0 is refused, as
// JSON reads it as a floating-point number.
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

// c.assets.size() is the index the asset gets at the end, so the emplace and the group entry must
// come before the push_back. The asset's group must already be in c.groups.
void AddAsset(Content& c, Asset a, const std::string& where) {
  if (auto p = KeyProblem(a.address); !p.empty()) throw Error(where + ": the address " + Quoted(a.address) + " " + p);
  if (auto [it, fresh] = c.byAddress.emplace(a.address, c.assets.size()); !fresh)
    throw Error(where + ": the address " + Quoted(a.address) + " is given twice (also " + c.assets[it->second].path +
                ")");
  c.groups[a.group].assets.push_back(c.assets.size());
  c.assets.push_back(std::move(a));
}

}  // namespace

Content ReadManifest(const fs::path& root) {
  std::string manifestPath = (root / "manifest.json").string();
  std::string text;
  try {
    text = ReadFile(manifestPath);
  } catch (const std::exception& e) {
    throw Error(manifestPath + ": the content folder needs a manifest (" + e.what() + ")");
  }
  // Parsed without exceptions; a failure shows as a discarded value.
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded()) {
    engine::Value ignored;
    std::string why;  // the engine's reader names the line and column
    engine::Value::Parse(text, ignored, why);
    throw Error(manifestPath + ": not valid JSON: " + why);
  }
  if (!doc.is_object()) throw Error(manifestPath + ": not a JSON object");
  Content c;
  // A misspelt key stops the pack instead of being ignored without a word.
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
    // The group goes in before its files are read, because AddAsset reaches it through a.group,
    // which is this gi. Every earlier group was pushed too or ended the run with an Error, so gi
    // and the position in c.groups agree.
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
        // A failed listing sets ec, which ends the loop and is reported after it, so a folder read
        // in part is not packed.
        for (auto it = fs::recursive_directory_iterator(full, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
          if (it->is_regular_file()) files.push_back(it->path());
        if (ec) throw Error(at + ": cannot list " + full.string() + ": " + ec.message());
        // The order of a directory listing is unspecified; sorting gives the assets the same
        // order, and so the same offsets in the package, on each run.
        std::sort(files.begin(), files.end());
        for (auto& f : files) {
          // Each file starts as a copy of the entry, so the labels, the type and the facts given
          // for the folder hold for all its files. An empty folder adds nothing.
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
      // Normalised so that ./video//a.mp4 and video/a.mp4 give the same default address, and
      // naming both is caught as a duplicate.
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
      // Run after all groups are read, since a later group may hold an asset whose address equals
      // an earlier label.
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

}  // namespace ward360::app::pack
