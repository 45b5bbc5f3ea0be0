/*
 * Checks each scene of the content before anything is packed and records which groups it needs.
 * CheckScenes passes a scene's text through the runtime's parser and the count check, then
 * SceneRefs walks its objects and components and looks up the asset keys it finds; a missing asset
 * ends in an Error with the path to the field. Groups of assets resolved on load go into the needs
 * of the scene's asset. Once all scenes are parsed, a second pass checks the button rows that link
 * them.
 */
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/pack_stages.h"
#include "app/paths.h"
#include "app/scene_buttons.h"
#include "app/scene_counts.h"
#include "platform/engine/registry.h"
#include "platform/engine/runtime.h"

namespace ward360::app::pack {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using engine::AssetType;
using engine::Error;

namespace {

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
    // Malformed or unknown components are passed over here, since the runtime's parser has already
    // seen the text.
    if (!type || !type->isString() || !fields || !fields->isObject()) return;
    const engine::ClassInfo* info = engine::Registry::Get().Find(type->asString());
    if (!info) return;
    for (auto& [k, v] : fields->members()) {
      const auto* f = info->FindField(k);
      std::string where = scene_.path + ": " + path + ": " + info->name + "." + k;
      std::string t = f ? f->typeName : "";
      // The declared type decides: an asset field is resolved on load, so its group becomes a
      // dependency, while an asset reference must only exist. A field without one of these types
      // is searched for nested references.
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
      // Only an object with this one member counts as a reference; with a second member it is
      // searched like any other record.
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
    // needs is a set, so ten assets of one group add it once.
    if (resolved) scene_.needs.insert(c_.assets[it->second].group);
  }

  Content& c_;
  Asset& scene_;
};

}  // namespace

void CheckScenes(Content& c) {
  // Parsing needs a runtime; one is made here, with its log silenced, only when none exists yet,
  // and it goes when the function returns.
  std::optional<engine::Runtime> own;
  if (!engine::Runtime::Exists()) {
    own.emplace();
    own->SetLogOutput([](std::string_view, bool) {});
  }
  auto& rt = engine::Runtime::Current();
  std::map<size_t, engine::Value> docs;  // by asset, for the checks that follow links between scenes
  for (size_t i = 0; i < c.assets.size(); ++i) {
    Asset& a = c.assets[i];
    if (a.type != AssetType::Scene) continue;
    engine::SceneSource src;
    src.file = a.path;
    // Two stems for the two extensions: rooms/intro.scene.json gives intro.scene, then intro.
    src.name = fs::path(a.rel).stem().stem().string();
    src.text = ReadFile(a.path);
    // This run has written no package yet; SceneRefs checks the keys against the content instead.
    src.resolveAssets = false;
    rt.ParseScene(src);  // throws Error naming the file, object and field
    engine::Value doc;
    std::string err;
    engine::Value::Parse(src.text, doc, err);
    CheckFixedCounts(doc, a.path);
    SceneRefs(c, a).Walk(doc);
    docs.emplace(i, std::move(doc));
  }
  auto find = [&](const std::string& address) {
    LinkedScene linked;
    auto it = c.byAddress.find(address);
    if (it == c.byAddress.end()) return linked;
    linked.file = c.assets[it->second].path;
    linked.type = engine::AssetTypeName(c.assets[it->second].type);
    // doc stays unset for an asset that is not a scene; the pointer holds because docs no longer
    // changes.
    if (auto d = docs.find(it->second); d != docs.end()) linked.doc = &d->second;
    return linked;
  };
  for (auto& [i, doc] : docs) CheckSceneButtonVideos(doc, c.assets[i].path, find);
}

}  // namespace ward360::app::pack
