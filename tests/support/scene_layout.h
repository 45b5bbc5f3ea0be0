#pragma once
// A shipped scene file's rectangles as the window lays them out, for checks that need no window:
// an object's centre is its anchored position from its parent's centre and its size its own
// (100 x 100 when the scene gives none), both scaled by the scales above it. Objects, their
// components and references are found as the loader finds them (lint-scene's index).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/scene_index.h"
#include "platform/engine/value.h"

namespace scene_layout {

using ward360::app::SceneIndex;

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

inline engine::Value Load(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  engine::Value v;
  std::string error;
  if (!engine::Value::Parse(text.str(), v, error)) ADD_FAILURE() << "cannot read " << file << ": " << error;
  return v;
}

class Scene {
 public:
  explicit Scene(const std::filesystem::path& file) : value_(Load(file)), index_(value_) {
    for (auto& o : index_.objects()) Place(o);
  }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  bool Has(const std::string& path) const { return index_.Find(path) != nullptr; }
  Rect RectOf(const std::string& path) const { return placed_.at(&At(path)).rect; }
  // The fields of a component of the object; null when it has none of that type.
  const engine::Value* Component(const std::string& path, const std::string& type) const {
    return SceneIndex::Fields(*At(path).value, type);
  }
  // Every object holding a component of the type, with that component's fields.
  void Each(const std::string& type, const std::function<void(const std::string&, const engine::Value&)>& f) const {
    for (auto& o : index_.objects())
      if (auto* fields = SceneIndex::Fields(*o.value, type)) f(o.path, *fields);
  }
  // The objects under a path, not the path itself.
  std::vector<std::string> Below(const std::string& path) const {
    const SceneIndex::Object& top = At(path);
    std::vector<std::string> out;
    for (auto& o : index_.objects())
      if (&o != &top && SceneIndex::Within(o, top)) out.push_back(o.path);
    return out;
  }
  // The path a {"ref": ...} field names; empty for anything else or a path that finds nothing.
  std::string Ref(const engine::Value* v) const {
    const SceneIndex::Object* o = v ? index_.FindRef(*v) : nullptr;
    return o ? o->path : "";
  }
  // The paths of a list of references, those that find something.
  std::vector<std::string> Refs(const engine::Value* list) const {
    std::vector<std::string> out;
    if (list && list->isArray())
      for (auto& v : list->items())
        if (std::string p = Ref(&v); !p.empty()) out.push_back(p);
    return out;
  }

 private:
  struct Placed {
    Rect rect;
    float sx = 1, sy = 1;  // the scales above and at the object
  };
  const SceneIndex::Object& At(const std::string& path) const {
    const SceneIndex::Object* o = index_.Find(path);
    if (!o) throw std::out_of_range("no object " + path);
    return *o;
  }
  static float Number(const engine::Value* v, float otherwise) {
    return v && v->isNumber() ? static_cast<float>(v->asDouble()) : otherwise;
  }
  // Parents come before their children in the index.
  void Place(const SceneIndex::Object& o) {
    const Placed parent = o.parent ? placed_.at(o.parent) : Placed{{0, 0, 100, 100}, 1, 1};
    Placed p{{}, parent.sx, parent.sy};
    if (const engine::Value* scale = o.value->Find("scale"); scale && scale->isArray() && scale->items().size() >= 2) {
      p.sx *= Number(&scale->items()[0], 1);
      p.sy *= Number(&scale->items()[1], 1);
    }
    const engine::Value* rect = o.value->Find("rect");
    auto field = [&](const char* key, float otherwise) {
      return Number(rect && rect->isObject() ? rect->Find(key) : nullptr, otherwise);
    };
    // A root (a canvas): its children are placed from its centre.
    p.rect.cx = o.parent ? parent.rect.cx + field("x", 0) * parent.sx : 0;
    p.rect.cy = o.parent ? parent.rect.cy + field("y", 0) * parent.sy : 0;
    p.rect.w = field("w", 100) * p.sx;
    p.rect.h = field("h", 100) * p.sy;
    placed_[&o] = p;
  }

  engine::Value value_;
  SceneIndex index_;
  std::map<const SceneIndex::Object*, Placed> placed_;
};

}  // namespace scene_layout
