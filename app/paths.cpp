#include "app/paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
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
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) throw std::runtime_error("cannot read " + path + ": read error");
  return s.str();
}

}  // namespace ward360::app
