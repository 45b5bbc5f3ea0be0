#include "app/cli.h"

#include <cstdio>
#include <exception>

#include <CLI/CLI.hpp>

#include "app/commands.h"
#include "app/packer.h"
#include "platform/engine/registry.h"

namespace ward360::app {

int Main(int argc, char** argv) {
  CLI::App app{"ward360: virtual-reality training for doctors and nurses"};
  app.set_version_flag("--version", std::string("ward360 ") + WARD360_VERSION);
  app.require_subcommand(1);
  int exitCode = 0;
  AddRunCommand(app, exitCode);
  AddLintSceneCommand(app, exitCode);
  AddServeCommand(app, exitCode);
  AddPackCommand(app, exitCode);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  } catch (const std::exception& e) {
    // Bad input met while a command runs: one message, never a crash.
    std::fprintf(stderr, "ward360: %s\n", e.what());
    return 2;
  }
  return exitCode;
}

}  // namespace ward360::app
