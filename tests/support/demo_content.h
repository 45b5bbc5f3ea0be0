#pragma once
// The demo content packed as `make demo-content` packs it (its media made by Debian's tools), once
// per test process in a folder of its own that goes with the process.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ward360_test {

// The packed content folder; empty when a step failed (error says which).
inline std::filesystem::path PackedDemoContent(std::string& error) {
  namespace fs = std::filesystem;
  static std::string failed;
  static fs::path content = []() -> fs::path {
    fs::path dir = fs::temp_directory_path() / ("ward360-demo-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::atexit([] { fs::remove_all(fs::temp_directory_path() / ("ward360-demo-" + std::to_string(getpid()))); });
    const fs::path src = WARD360_SOURCE_DIR "/content/demo";
    fs::copy(src / "src", dir / "src", fs::copy_options::recursive);
    auto run = [&](const std::string& what, const std::string& cmd) {
      if (std::system((cmd + " > '" + (dir / "log.txt").string() + "' 2>&1").c_str()) != 0) failed = what + " failed";
      return failed.empty();
    };
    if (!run("make_media.sh", "'" + (src / "media/make_media.sh").string() + "' '" + (dir / "src/media").string() + "'"))
      return {};
    if (!run("pack", "'" WARD360_EXE "' pack '" + (dir / "src").string() + "' '" + (dir / "content").string() + "'"))
      return {};
    fs::copy_file(src / "host/remote_config.json", dir / "content/remote_config.json");
    return dir / "content";
  }();
  error = failed;
  return content;
}

}  // namespace ward360_test
