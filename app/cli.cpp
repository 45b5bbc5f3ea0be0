#include "app/cli.h"

#include <CLI/CLI.hpp>

namespace ward360::app {

int Main(int argc, char** argv) {
  CLI::App app{"ward360: virtual-reality training for doctors and nurses"};
  app.require_subcommand(1);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }
  return 0;
}

}  // namespace ward360::app
