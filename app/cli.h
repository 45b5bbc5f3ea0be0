#pragma once
// The ward360 command: subcommands and their options.
namespace ward360::app {
int Main(int argc, char** argv);
}
