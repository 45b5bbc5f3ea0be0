#pragma once
// The demo content as `make demo` serves it, for tests that play it with the ward360 executable:
// its media made by make_media.sh and packed by `ward360 pack`, once per build folder. A lock
// keeps tests that run in parallel from making it twice; a stamp of the sources makes it again
// when a scene, the manifest or the media script changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace demo_content {

namespace fs = std::filesystem;

inline std::string SourceStamp() {
  const fs::path root = WARD360_SOURCE_DIR "/content/demo";
  std::string all;
  std::vector<fs::path> files;
  for (auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    all += f.string() + '\n' + s.str();
  }
  return std::to_string(std::hash<std::string>{}(all));
}

// The packed content folder; empty (with a failure recorded) when it could not be made.
inline fs::path Host() {
  static fs::path made;
  if (!made.empty()) return made;
  const fs::path build = fs::path(WARD360_EXE).parent_path();
  const fs::path src = build / "test-demo-src", host = build / "test-demo-content";
  int lock = ::open((build / "test-demo.lock").c_str(), O_CREAT | O_RDWR, 0644);
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
    ADD_FAILURE() << "cannot lock " << build / "test-demo.lock";
    return {};
  }
  const std::string stamp = SourceStamp();
  std::string had;
  std::getline(std::ifstream(host / "stamp"), had);
  bool ok = had == stamp;
  if (!ok) {
    std::error_code ec;
    fs::remove_all(src, ec);
    fs::remove_all(host, ec);
    fs::create_directories(src);
    fs::copy(WARD360_SOURCE_DIR "/content/demo/src", src, fs::copy_options::recursive);
    const std::string log = (build / "test-demo.log").string();
    std::string cmd = "'" WARD360_SOURCE_DIR "/content/demo/media/make_media.sh' '" + (src / "media").string() +
                      "' > '" + log + "' 2>&1 && '" WARD360_EXE "' pack '" + src.string() + "' '" + host.string() +
                      "' >> '" + log + "' 2>&1";
    ok = std::system(cmd.c_str()) == 0;
    if (ok) {
      fs::copy_file(WARD360_SOURCE_DIR "/content/demo/host/remote_config.json", host / "remote_config.json",
                    fs::copy_options::overwrite_existing);
      std::ofstream(host / "stamp") << stamp << '\n';
    } else {
      ADD_FAILURE() << "the demo content could not be made; see " << log;
    }
  }
  ::flock(lock, LOCK_UN);
  ::close(lock);
  if (ok) made = host;
  return made;
}

}  // namespace demo_content
