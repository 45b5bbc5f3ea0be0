#pragma once
// A memory store, a headless device whose system language a test sets, and the engine log
// collected, for the language components.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "languages/LangHelper.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/local_store.h"

namespace lang_test {

class LangFixture : public ::testing::Test {
 protected:
  LangFixture() {
    engine::LocalStore::Install(engine::MakeMemoryStore());
    auto d = std::make_unique<engine::HeadlessDevice>();
    device = d.get();
    engine::DeviceService::Install(std::move(d));
    LangHelper::curSelectedLanguage.reset();
    rt.SetLogOutput([this](std::string_view m, bool) { logs.emplace_back(m); });
  }
  ~LangFixture() override {
    LangHelper::curSelectedLanguage.reset();
    engine::LocalStore::Install(nullptr);
    engine::DeviceService::Install(nullptr);
  }
  engine::LocalStore& store() { return engine::LocalStore::Get(); }
  int LogCount(std::string_view text) const {
    int n = 0;
    for (auto& l : logs) n += l == text;
    return n;
  }
  // Loads a scene file's text and lets its components start.
  engine::Scene& Load(const std::string& json) {
    auto h = rt.LoadScene({"Test", "test.scene.json", json});
    rt.Step();
    EXPECT_TRUE(h.IsDone() && h.Status() == engine::OperationStatus::Succeeded) << h.Error();
    rt.Step();
    return *rt.activeScene();
  }

  engine::HeadlessDevice* device = nullptr;
  std::vector<std::string> logs;
  engine::Runtime rt;
};

}  // namespace lang_test
