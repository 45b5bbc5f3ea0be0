/*
 * Replaces a file in one step: the bytes go to a temporary file beside the target, which is closed
 * and then renamed over it. Failures travel as text, with an empty string for success, and the
 * first one met is the one reported.
 */
#include "platform/file_system/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace engine {

namespace fs = std::filesystem;

namespace {
std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }
}  // namespace

std::string WriteAll(int fd, const char* data, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(fd, data + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    // A write can return 0 without setting errno; when errno is 0, EIO gives a reason that does
    // not read as success.
    if (w <= 0) return std::strerror(errno ? errno : EIO);
    done += static_cast<size_t>(w);
  }
  return {};
}

void SyncFolder(const std::string& folder) {
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

std::string WriteFileAtomically(const std::string& path, std::string_view bytes, bool durable) {
  static std::atomic<int> counter{0};
  fs::path p(path);
  std::error_code ec;
  // The error code is dropped here, since a folder that could not be made shows up as a failed
  // open below.
  if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
  // The process id keeps processes apart and the counter keeps calls within one process apart.
  // Staying in the target's folder lets rename work, as it cannot cross file systems.
  std::string tmp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return "cannot create " + Quoted(tmp) + ": " + std::strerror(errno);
  std::string err = WriteAll(fd, bytes.data(), bytes.size());
  if (err.empty() && durable && ::fsync(fd) != 0) err = std::strerror(errno);
  if (::close(fd) != 0 && err.empty()) err = std::strerror(errno);
  if (err.empty() && ::rename(tmp.c_str(), path.c_str()) != 0) err = std::strerror(errno);
  if (!err.empty()) {
    ::unlink(tmp.c_str());
    return "cannot write " + Quoted(path) + ": " + err;
  }
  if (durable) SyncFolder(p.has_parent_path() ? p.parent_path().string() : ".");
  return {};
}

}  // namespace engine
