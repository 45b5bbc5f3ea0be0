#pragma once
// A runtime with a trace recorder and an open scene to build interfaces in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/widgets.h"

namespace widgets_test {

struct TraceLine {
  std::string ev;
  std::string path;
  std::string value;  // strings as they are, numbers to 2 decimals
  friend bool operator==(const TraceLine&, const TraceLine&) = default;
  friend std::ostream& operator<<(std::ostream& os, const TraceLine& l) {
    return os << l.ev << " " << l.path << " = " << l.value;
  }
};

class TraceRecorder : public engine::TraceSink {
 public:
  std::vector<TraceLine> lines;
  void OnTrace(std::string_view ev, const std::vector<engine::TraceField>& fields) override {
    if (ev != "text" && ev != "alpha") return;
    TraceLine l{std::string(ev), "", ""};
    for (auto& f : fields) {
      if (f.key == "path") l.path = std::get<std::string>(f.value);
      if (f.key != "value") continue;
      if (auto* s = std::get_if<std::string>(&f.value)) l.value = *s;
      if (auto* d = std::get_if<double>(&f.value)) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", *d);
        l.value = buf;
      }
    }
    lines.push_back(l);
  }
};

class WidgetTest : public ::testing::Test {
 protected:
  WidgetTest() {
    rt.SetTraceSink(&trace);
    rt.SetLogOutput([this](std::string_view m, bool) { log.emplace_back(m); });
    engine::EventSystem::current().Reset();
  }
  // A screen-space canvas of 1000 x 1000 pixels at the screen origin.
  engine::GameObject& MakeCanvas(std::string name = "Canvas", int sortingOrder = 0) {
    auto& c = scene.CreateRoot(std::move(name));
    c.transform().sizeDelta = {1000, 1000};
    c.AddComponent<engine::Canvas>().sortingOrder = sortingOrder;
    return c;
  }
  // A child with an Image of the given rect (centre relative to the parent's centre).
  engine::GameObject& MakeImage(engine::GameObject& parent, std::string name, engine::Vector2 at,
                                engine::Vector2 size) {
    auto& o = parent.CreateChild(std::move(name));
    o.transform().anchoredPosition = at;
    o.transform().sizeDelta = size;
    o.AddComponent<engine::Image>();
    return o;
  }

  engine::Runtime rt;
  TraceRecorder trace;
  std::vector<std::string> log;
  engine::Scene& scene = rt.CreateScene("UI");
};

}  // namespace widgets_test
