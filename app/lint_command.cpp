// ward360 lint-scene FILE...: the runtime's checks of scene files, without opening them.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/commands.h"
#include "app/paths.h"
#include "app/scene_counts.h"
#include "app/scene_warnings.h"
#include "platform/engine/registry.h"
#include "platform/engine/runtime.h"

namespace ward360::app {

namespace {

int LintScenes(const std::vector<std::string>& files) {
  engine::Runtime rt;
  rt.SetLogOutput([](std::string_view, bool) {});
  int bad = 0;
  for (auto& file : files) {
    engine::SceneSource src;
    src.file = file;
    src.name = std::filesystem::path(file).stem().stem().string();
    src.resolveAssets = false;  // no content at hand: asset references are checked for form
    try {
      src.text = ReadFile(file);
      rt.ParseScene(src);
      engine::Value doc;
      std::string error;
      engine::Value::Parse(src.text, doc, error);  // ParseScene reported any fault of the text
      CheckFixedCounts(doc, file);
      for (auto& w : SceneWarnings(doc, file)) std::fprintf(stderr, "warning: %s\n", w.c_str());
      std::printf("%s: ok\n", file.c_str());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      ++bad;
    }
  }
  std::fflush(stdout);
  return bad ? 2 : 0;
}

}  // namespace

void AddLintSceneCommand(CLI::App& app, int& exitCode) {
  auto* cmd =
      app.add_subcommand("lint-scene", "Check scene files: components, fields, operations, types and references");
  auto files = std::make_shared<std::vector<std::string>>();
  cmd->add_option("files", *files, "Scene files (JSON)")->required();
  cmd->callback([files, &exitCode] { exitCode = LintScenes(*files); });
}

}  // namespace ward360::app
