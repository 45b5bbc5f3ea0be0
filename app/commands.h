#pragma once
// The subcommands of ward360. Each adds itself to the command line and, when chosen, sets the
// exit status: 0 done, 1 an expectation of a session script failed, 2 bad input.
// Only the command files and the command line itself include CLI11.
namespace CLI {
class App;
}

namespace ward360::app {

void AddRunCommand(CLI::App& app, int& exitCode);
void AddLintSceneCommand(CLI::App& app, int& exitCode);
void AddServeCommand(CLI::App& app, int& exitCode);
// ward360 pack SRC OUT
void AddPackCommand(CLI::App& app, int& exitCode);
void AddResultsCommand(CLI::App& app, int& exitCode);

}  // namespace ward360::app
