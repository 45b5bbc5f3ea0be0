// ward360 pack SRC OUT: packages, the catalog and its hash file from a content folder.
#include <cstdio>
#include <memory>

#include <CLI/CLI.hpp>

#include "app/commands.h"
#include "app/packer.h"

namespace ward360::app {

// Registers the pack subcommand, whose callback runs the packer on the parsed options, prints its
// progress and turns an exception into an exit code of 2.
void AddPackCommand(CLI::App& app, int& exitCode) {
  auto* cmd = app.add_subcommand("pack", "Build content packages, the catalog and its hash file from a content folder");
  auto opts = std::make_shared<PackOptions>();
  cmd->add_option("source", opts->source, "Content folder holding manifest.json")->required();
  cmd->add_option("output", opts->output, "Folder the packages and the catalog are written to")->required();
  // The callback runs after this function has returned, so it shares ownership of opts, while
  // exitCode must outlive the app's parse.
  cmd->callback([opts, &exitCode] {
    try {
      PackContent(*opts, [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
      });
      exitCode = 0;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "ward360 pack: %s\n", e.what());
      exitCode = 2;
    }
  });
}

}  // namespace ward360::app
