#pragma once
// A shipped scene file's rectangles as the window lays them out, for checks that need no window:
// an object's centre is its anchored position from its parent's centre and its size its own
// (100 x 100 when the scene gives none), both scaled by the scales above it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace scene_layout {

struct Rect {
  float cx = 0, cy = 0, w = 100, h = 100;
  bool Holds(const Rect& o) const {
    return o.cx - o.w / 2 >= cx - w / 2 - 0.01f && o.cx + o.w / 2 <= cx + w / 2 + 0.01f &&
           o.cy - o.h / 2 >= cy - h / 2 - 0.01f && o.cy + o.h / 2 <= cy + h / 2 + 0.01f;
  }
};

inline std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << "centre " << r.cx << "," << r.cy << " size " << r.w << " x " << r.h;
}

class Scene {
 public:
  explicit Scene(const std::filesystem::path& file) {
    std::ifstream in(file);
    doc_ = nlohmann::json::parse(in, nullptr, false);
    if (doc_.is_discarded() || !doc_.contains("objects")) {
      ADD_FAILURE() << "cannot read " << file;
      return;
    }
    for (auto& o : doc_["objects"]) Walk(o, "", {}, 1, 1);
  }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  bool Has(const std::string& path) const { return objects_.count(path) > 0; }
  const nlohmann::json& Object(const std::string& path) const { return *objects_.at(path).json; }
  Rect RectOf(const std::string& path) const { return objects_.at(path).rect; }
  // The fields of a component of the object; null when it has none of that type.
  const nlohmann::json* Component(const std::string& path, const std::string& type) const {
    const auto& o = Object(path);
    if (o.contains("components"))
      for (auto& c : o["components"])
        if (c.value("type", "") == type) return c.contains("fields") ? &c["fields"] : &kNoFields;
    return nullptr;
  }
  // Every object holding a component of the type, with that component's fields.
  void Each(const std::string& type, const std::function<void(const std::string&, const nlohmann::json&)>& f) const {
    for (auto& [path, _] : objects_)
      if (auto* fields = Component(path, type)) f(path, *fields);
  }
  // The objects under a path, not the path itself.
  std::vector<std::string> Below(const std::string& path) const {
    std::vector<std::string> out;
    for (auto& [p, _] : objects_)
      if (p.size() > path.size() && p.compare(0, path.size() + 1, path + "/") == 0) out.push_back(p);
    return out;
  }

 private:
  struct Entry {
    const nlohmann::json* json;
    Rect rect;
  };
  void Walk(const nlohmann::json& o, const std::string& at, Rect parent, float sx, float sy) {
    std::string path = at + "/" + o.value("name", "");
    float ox = sx, oy = sy;
    if (o.contains("scale")) ox *= o["scale"][0].get<float>(), oy *= o["scale"][1].get<float>();
    Rect r;
    auto rect = o.value("rect", nlohmann::json::object());
    r.cx = parent.cx + rect.value("x", 0.0f) * sx;
    r.cy = parent.cy + rect.value("y", 0.0f) * sy;
    r.w = rect.value("w", 100.0f) * ox;
    r.h = rect.value("h", 100.0f) * oy;
    if (at.empty()) r.cx = r.cy = 0;  // a canvas: its children are placed from its centre
    objects_[path] = {&o, r};
    if (o.contains("children"))
      for (auto& c : o["children"]) Walk(c, path, r, ox, oy);
  }
  static inline const nlohmann::json kNoFields = nlohmann::json::object();
  nlohmann::json doc_;
  std::map<std::string, Entry> objects_;
};

// The path a {"ref": ...} field names; empty for anything else.
inline std::string Ref(const nlohmann::json& v) { return v.is_object() && v.contains("ref") ? v["ref"].get<std::string>() : ""; }

}  // namespace scene_layout
