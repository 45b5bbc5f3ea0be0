// The main scene as it ships: every screen that can appear while the phone may be held in
// landscape exists in both layouts, and every panel array and portrait field names its twin.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

namespace {

using nlohmann::json;

// Screens met only after the launch decision has locked a new user's phone to portrait.
const std::set<std::string> kPortraitOnly = {"/Canvas/Consent", "/Canvas/Registro", "/Canvas/Done"};

struct Scene {
  json doc;
  std::set<std::string> paths;
  Scene() {
    std::ifstream in(std::string(WARD360_SOURCE_DIR) + "/content/main/Main.scene.json");
    doc = json::parse(in);
    std::function<void(const json&, const std::string&)> walk = [&](const json& o, const std::string& at) {
      std::string path = at + "/" + o["name"].get<std::string>();
      paths.insert(path);
      if (o.contains("children"))
        for (auto& c : o["children"]) walk(c, path);
    };
    for (auto& o : doc["objects"]) walk(o, "");
  }
  // Every component field of the scene: (where, field name, value).
  void Fields(const std::function<void(const std::string&, const std::string&, const json&)>& f) const {
    std::function<void(const json&, const std::string&)> walk = [&](const json& o, const std::string& at) {
      std::string path = at + "/" + o["name"].get<std::string>();
      if (o.contains("components"))
        for (auto& c : o["components"])
          if (c.contains("fields"))
            for (auto& [name, value] : c["fields"].items()) f(path + " " + c["type"].get<std::string>(), name, value);
      if (o.contains("children"))
        for (auto& c : o["children"]) walk(c, path);
    };
    for (auto& o : doc["objects"]) walk(o, "");
  }
};

std::string TwinOf(const std::string& path) {
  const std::string p = "/Canvas/";
  return path.rfind(p, 0) == 0 ? "/CanvasLand/" + path.substr(p.size()) : "";
}

std::string PanelOf(const std::string& path) {
  auto second = path.find('/', std::string("/Canvas/").size());
  return second == std::string::npos ? path : path.substr(0, second);
}

TEST(MainSceneTwins, EveryPanelArrayNamesBothLayoutsAndEachPortraitFieldItsTwin) {
  Scene scene;
  int arrays = 0, pairs = 0;
  scene.Fields([&](const std::string& where, const std::string& field, const json& value) {
    if (value.is_array()) {
      std::set<std::string> refs;
      for (auto& v : value)
        if (v.is_object() && v.contains("ref")) refs.insert(v["ref"].get<std::string>());
      for (auto& r : refs) {
        auto twin = TwinOf(r);
        if (twin.empty() || kPortraitOnly.count(PanelOf(r))) continue;
        ++arrays;
        EXPECT_TRUE(scene.paths.count(twin)) << where << "." << field << ": " << r << " has no landscape twin";
        EXPECT_TRUE(refs.count(twin)) << where << "." << field << " names " << r << " but not " << twin;
      }
    }
    if (value.is_object() && value.contains("ref") && field.size() > 4 &&
        field.compare(field.size() - 4, 4, "Land") == 0) {
      ++pairs;
      // The portrait field of the same name, on the same component.
      std::string portrait = field.substr(0, field.size() - 4);
      bool found = false;
      scene.Fields([&](const std::string& w2, const std::string& f2, const json& v2) {
        if (w2 != where || f2 != portrait) return;
        found = true;
        EXPECT_EQ(TwinOf(v2["ref"].get<std::string>()), value["ref"].get<std::string>()) << where << "." << field;
      });
      EXPECT_TRUE(found) << where << "." << field << " has no portrait field";
    }
  });
  EXPECT_GE(arrays, 8);  // the walk found the panel arrays
  EXPECT_GT(pairs, 10);
}

TEST(MainSceneTwins, EveryPanelOfThePortraitCanvasHasALandscapeTwin) {
  Scene scene;
  for (auto& p : scene.paths) {
    if (p.rfind("/Canvas/", 0) != 0 || PanelOf(p) != p || kPortraitOnly.count(p)) continue;
    EXPECT_TRUE(scene.paths.count(TwinOf(p))) << p;
  }
  EXPECT_TRUE(scene.paths.count("/CanvasLand/UpdateAlert/RetryButton"));
  EXPECT_TRUE(scene.paths.count("/CanvasLand/CheckAgain/RetryButton"));
}

}  // namespace
