#include "app/cli.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <string>

#include <CLI/CLI.hpp>

#include "app/commands.h"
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
  AddResultsCommand(app, exitCode);
  AddPackCommand(app, exitCode);
  // A first word that names no command is said so (the library would ask for a subcommand).
  std::string known;
  bool isCommand = argc < 2 || argv[1][0] == '-';
  for (auto* sub : app.get_subcommands([](CLI::App*) { return true; })) {
    known += (known.empty() ? "" : ", ") + sub->get_name();
    isCommand |= argc > 1 && sub->get_name() == argv[1];
  }
  if (!isCommand) {
    std::fprintf(stderr, "ward360: unknown command \"%s\" (the commands: %s)\n", argv[1], known.c_str());
    return 2;
  }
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
