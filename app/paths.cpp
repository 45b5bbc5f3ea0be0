#include "app/paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace ward360::app {

std::string SourceDir() {
  // This file sits at <source>/app/paths.cpp; the build passes absolute paths.
  std::string_view here = __FILE__;
  auto slash = here.rfind('/');
  if (slash == std::string_view::npos) return ".";
  here = here.substr(0, slash);  // <source>/app
  slash = here.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return std::string(here.substr(0, slash));
}

std::string DefaultMainScenePath() { return SourceDir() + "/content/main/Main.scene.json"; }

std::string DefaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return std::string(xdg) + "/ward360";
  if (const char* home = std::getenv("HOME"); home && home[0] == '/')
    return std::string(home) + "/.local/share/ward360";
  return "ward360-data";
}

std::string ReadFile(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw std::runtime_error("cannot read " + path + ": it is a folder");
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
  // One read of the size the file has now (the main scene is 110 KB); a file that grows while
  // it is read is read to its end all the same.
  std::string text;
  struct stat st {};
  if (::fstat(fileno(f), &st) == 0 && st.st_size > 0) text.resize(static_cast<size_t>(st.st_size));
  size_t got = std::fread(text.data(), 1, text.size(), f);
  text.resize(got);
  char chunk[65536];
  while (!std::ferror(f) && !std::feof(f)) {
    size_t n = std::fread(chunk, 1, sizeof chunk, f);
    text.append(chunk, n);
  }
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) throw std::runtime_error("cannot read " + path + ": read error");
  return text;
}

}  // namespace ward360::app
