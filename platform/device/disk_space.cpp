/*
 * Reports the free space at the data folder in whole megabytes, or a set override in its place.
 * The folder and the override share one mutex, taken briefly by each accessor; FreeMegabytes goes
 * through those accessors and so must not hold the lock itself. The disk query works on a copy of
 * the path, outside the lock.
 */
#include "platform/disk_space.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/engine/runtime.h"

namespace engine::DiskSpace {

namespace {
struct State {
  std::mutex mutex;
  std::string folder = ".";
  std::optional<int64_t> override;
};
State& S() {
  static State s;
  return s;
}
}  // namespace

void SetDataFolder(std::string path) {
  std::lock_guard lock(S().mutex);
  S().folder = path.empty() ? "." : std::move(path);
}

std::string dataFolder() {
  std::lock_guard lock(S().mutex);
  return S().folder;
}

void SetOverride(std::optional<int64_t> megabytes) {
  std::lock_guard lock(S().mutex);
  S().override = megabytes;
}

std::optional<int64_t> overrideMegabytes() {
  std::lock_guard lock(S().mutex);
  return S().override;
}

std::optional<int64_t> QueryFreeMegabytes(const std::string& path, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Made absolute first, because a bare relative name such as "saves" has no parent for the loop
  // below to climb to.
  fs::path p = fs::absolute(path.empty() ? fs::path(".") : fs::path(path), ec);
  if (ec) {
    error = "free space of \"" + path + "\": " + ec.message();
    return std::nullopt;
  }
  while (!fs::exists(p, ec) && p.has_parent_path() && p.parent_path() != p) p = p.parent_path();
  // p is now the nearest folder that exists: if only /data is there, /data/a/b is measured at
  // /data. A data folder not yet created therefore still gets an answer.
  struct statvfs st {};
  if (statvfs(p.c_str(), &st) != 0) {
    error = "free space of \"" + p.string() + "\": " + std::strerror(errno);
    return std::nullopt;
  }
  // Blocks available to unprivileged users, as an application sees them.
  auto bytes = static_cast<unsigned long long>(st.f_bavail) * static_cast<unsigned long long>(st.f_frsize);
  // Rounds down: 1,572,864 bytes, one and a half megabytes, gives 1.
  return static_cast<int64_t>(bytes / (1024ull * 1024ull));
}

int64_t FreeMegabytes() {
  if (auto o = overrideMegabytes()) return *o;
  std::string error;
  if (auto mb = QueryFreeMegabytes(dataFolder(), error)) return *mb;
  // A failed query is logged when a runtime exists and counts as no free space.
  if (Runtime::Exists()) Runtime::Current().LogError(error);
  return 0;
}

}  // namespace engine::DiskSpace
