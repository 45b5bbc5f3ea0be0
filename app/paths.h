#pragma once
// Where the command finds what ships with it and where a device keeps its data.
#include <string>

namespace ward360::app {

// The source tree the executable was built from (compiled in), so a build run in place finds
// the main scene and the demo content without installing anything.
std::string SourceDir();
// The main scene that ships with the application.
std::string DefaultMainScenePath();
// $XDG_DATA_HOME/ward360, else ~/.local/share/ward360; a relative folder as the last resort.
std::string DefaultDataDir();
// The whole file, or throws std::runtime_error("cannot read FILE: reason").
std::string ReadFile(const std::string& path);

}  // namespace ward360::app
