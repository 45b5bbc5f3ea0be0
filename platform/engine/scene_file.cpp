// Scene files: JSON that the content packer checks and the runtime loads.
//
// {"scene": "Main",
//  "objects": [
//    {"name": "Canvas", "active": true,
//     "position": [0, 0, 0], "rotation": [0, 0, 0], "scale": [1, 1, 1],   // Euler degrees
//     "rect": {"x": 0, "y": 0, "w": 1080, "h": 1920},                      // anchored position, size
//     "components": [{"type": "Text", "fields": {"text": "Hello", "fontSize": 40}}],
//     "children": [ ...objects... ]}]}
//
// Field values: numbers, booleans, strings, arrays, records (objects), enumeration members by
// name, {"ref": "/Canvas/Panel"} for scene objects and components, {"asset": "key"} for assets,
// and arrays of bindings for events (see events.h).
#include <memory>

#include "platform/engine/runtime.h"

namespace engine {

namespace {

// Serves the lookups that field setters make while Read applies fields. It holds references to the
// runtime and the half-built scene, so it must not outlive either; Read keeps it on its own stack.
class SceneLoadContext : public LoadContext {
 public:
  SceneLoadContext(Runtime& rt, Scene& scene, bool resolveAssets) : rt_(rt), scene_(scene), resolveAssets_(resolveAssets) {}
  GameObject* ResolveObject(std::string_view path, std::string& error) override {
    auto* o = scene_.FindPath(path);
    if (!o) error = "dangling reference \"" + std::string(path) + "\"";
    return o;
  }
  std::shared_ptr<Asset> ResolveAsset(std::string_view key, const std::type_info& type, std::string& error) override {
    // With asset resolving off, every key gives null and error stays as it was, so a caller can
    // tell this case from a lookup that wrote a message.
    if (!resolveAssets_) return nullptr;
    auto a = rt_.ResolveAsset(key, type, error);
    if (a) scene_.Retain(a);
    return a;
  }

 private:
  Runtime& rt_;
  Scene& scene_;
  bool resolveAssets_;
};

// Fields put aside until all objects exist. Both pointers are borrowed: component from the scene
// being built, fields from the parsed document, so the document must stay alive and unchanged
// until Read has applied them.
struct PendingComponent {
  Component* component;
  const Value* fields;
  std::string objectPath;
};

class SceneReader {
 public:
  SceneReader(const SceneSource& src) : src_(src) {}

  // Puts the file first, then the place if there is one: where "/Canvas" and what "unknown key"
  // give "file: /Canvas: unknown key". It always throws, so callers go on without checking a
  // result.
  [[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw Error(src_.file + ": " + (where.empty() ? "" : where + ": ") + what);
  }

  // Integers pass as well as fractions; the result is narrowed to float, so whole numbers above
  // 16777216 may be rounded. where and key serve the message only.
  float Number(const Value& v, const std::string& where, const char* key) {
    if (!v.isNumber()) Fail(where, std::string(key) + ": " + TypeMismatch("number", v));
    return static_cast<float>(v.asDouble());
  }

  Vector3 Vec3(const Value& v, const std::string& where, const char* key) {
    if (!v.isArray() || v.items().size() != 3) Fail(where, std::string(key) + ": expected an array of 3 numbers");
    return {Number(v.items()[0], where, key), Number(v.items()[1], where, key), Number(v.items()[2], where, key)};
  }

  // Creates the object before reading its settings, then recurses into its children with its own
  // path. A failure may leave the tree half filled; Read's unique_ptr then frees the whole scene
  // as the exception passes.
  void ReadObject(const Value& v, Scene& scene, GameObject* parent, const std::string& parentPath) {
    if (!v.isObject()) Fail(parentPath, "expected an object, got " + std::string(Value::KindName(v.kind())));
    const Value* name = v.Find("name");
    if (!name || !name->isString() || name->asString().empty())
      Fail(parentPath.empty() ? "objects" : parentPath, "an object needs a \"name\" string");
    // Paths use '/' between names: a root called "A/B" would share the path "/A/B" with a child B
    // of A.
    if (name->asString().find('/') != std::string::npos) Fail(parentPath, "object name \"" + name->asString() + "\" contains '/'");
    std::string path = parentPath + "/" + name->asString();
    GameObject& o = parent ? parent->CreateChild(name->asString()) : scene.CreateRoot(name->asString());
    // Members take effect in the order the file gives them, so "children" written before
    // "components" puts the children's fields ahead in pending_.
    for (auto& [k, m] : v.members()) {
      if (k == "name") continue;
      if (k == "active") {
        if (!m.isBool()) Fail(path, "active: " + TypeMismatch("boolean", m));
        o.SetActive(m.asBool());
      } else if (k == "position") {
        o.transform().localPosition = Vec3(m, path, "position");
      } else if (k == "rotation") {
        o.transform().SetLocalEulerAngles(Vec3(m, path, "rotation"));
      } else if (k == "scale") {
        o.transform().localScale = Vec3(m, path, "scale");
      } else if (k == "rect") {
        if (!m.isObject()) Fail(path, "rect: " + TypeMismatch("object {x, y, w, h}", m));
        // Each key is optional: {"x": 5} sets anchoredPosition.x and leaves the other three
        // numbers as the new object had them.
        for (auto& [rk, rv] : m.members()) {
          if (rk == "x") o.transform().anchoredPosition.x = Number(rv, path, "rect.x");
          else if (rk == "y") o.transform().anchoredPosition.y = Number(rv, path, "rect.y");
          else if (rk == "w") o.transform().sizeDelta.x = Number(rv, path, "rect.w");
          else if (rk == "h") o.transform().sizeDelta.y = Number(rv, path, "rect.h");
          else Fail(path, "rect: unknown key \"" + rk + "\"");
        }
      } else if (k == "components") {
        if (!m.isArray()) Fail(path, "components: " + TypeMismatch("array", m));
        for (auto& c : m.items()) {
          // An entry that is not an object is treated as one without a type, so Find is not called
          // on it and both get the same message.
          const Value* type = c.isObject() ? c.Find("type") : nullptr;
          if (!type || !type->isString()) Fail(path, "a component needs a \"type\" string");
          for (auto& [ck, _] : c.members())
            if (ck != "type" && ck != "fields" && ck != "enabled")
              Fail(path, type->asString() + ": unknown key \"" + ck + "\"");
          Component* comp = o.AddComponentByName(type->asString());
          if (!comp) Fail(path, "unknown component \"" + type->asString() + "\"");
          if (const Value* en = c.Find("enabled")) {
            if (!en->isBool()) Fail(path, type->asString() + ".enabled: " + TypeMismatch("boolean", *en));
            // Takes effect before the component's fields are set, since those wait in pending_.
            comp->SetEnabled(en->asBool());
          }
          const Value* fields = c.Find("fields");
          if (fields && !fields->isObject()) Fail(path, type->asString() + ".fields: " + TypeMismatch("object", *fields));
          if (fields) pending_.push_back({comp, fields, path});
        }
      } else if (k == "children") {
        if (!m.isArray()) Fail(path, "children: " + TypeMismatch("array", m));
        for (auto& ch : m.items()) ReadObject(ch, scene, &o, path);
      } else {
        Fail(path, "unknown key \"" + k + "\"");
      }
    }
  }

  // Works in two passes: ReadObject builds every object and component and fills pending_, then the
  // fields are set. pending_ is not emptied afterwards, so a reader is good for one call;
  // ParseScene makes a new one each time.
  std::unique_ptr<Scene> Read(Runtime& rt) {
    // Lives to the end of Read because pending_ points into it. It stays unused when the source
    // brings an already parsed document.
    Value own;
    std::string err;
    if (!src_.parsed && !Value::Parse(src_.text, own, err)) Fail("", "not valid JSON: " + err);
    const Value& doc = src_.parsed ? *src_.parsed : own;
    if (!doc.isObject()) Fail("", "expected a JSON object with \"objects\"");
    // The source's name is the default; a "scene" key in the file replaces it.
    std::string name = src_.name;
    for (auto& [k, m] : doc.members()) {
      if (k == "scene") {
        if (!m.isString()) Fail("", "scene: " + TypeMismatch("string", m));
        name = m.asString();
      } else if (k != "objects") {
        Fail("", "unknown key \"" + k + "\"");
      }
    }
    // The key is required, but an empty array is accepted and gives a scene with no objects.
    const Value* objects = doc.Find("objects");
    if (!objects || !objects->isArray()) Fail("", "\"objects\" must be an array");
    auto scene = std::make_unique<Scene>(name);
    scene->SetFile(src_.file);
    for (auto& o : objects->items()) ReadObject(o, *scene, nullptr, "");
    // Fields last: references may point at any object of the file.
    SceneLoadContext ctx(rt, *scene, src_.resolveAssets);
    for (auto& p : pending_) {
      const ClassInfo* info = p.component->classInfo();
      for (auto& [fk, fv] : p.fields->members()) {
        const MemberInfo<Component>* f = info->FindField(fk);
        if (!f) Fail(p.objectPath, info->name + "." + fk + ": unknown field");
        // The setter reports failure by returning a message; an empty string means the value was
        // taken.
        std::string e = f->set(*p.component, fv, ctx);
        // A message starting with '[' or '.' continues the field's path, so it is joined without a
        // colon: field Text.items with "[2]: bad" reads "Text.items[2]: bad", while plain "bad"
        // reads "Text.items: bad".
        if (!e.empty()) Fail(p.objectPath, info->name + "." + fk + (e[0] == '[' || e[0] == '.' ? "" : ": ") + e);
      }
    }
    return scene;
  }

 private:
  const SceneSource& src_;
  std::vector<PendingComponent> pending_;
};

}  // namespace

std::unique_ptr<Scene> Runtime::ParseScene(const SceneSource& source) {
  try {
    return SceneReader(source).Read(*this);
  } catch (const Error&) {
    // Passed on unchanged, since Fail has already put the file name in front; wrapping it below
    // would risk naming the file twice.
    throw;
  } catch (const std::exception& e) {
    // A component's own code may refuse a value; the file is still at fault.
    throw Error(source.file + ": " + e.what());
  }
}

}  // namespace engine
