#pragma once
// A GET whose body is handed over as it arrives, in pieces as large as the socket gives (up to
// 1 MiB), for downloads where the client library's small fixed reads would cost more than the
// work done on the bytes. Built on libcurl.
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace engine::http {

// Sockets in flight, so that a shutdown can cut them off instead of waiting for time-outs.
class SocketStopper {
 public:
  virtual ~SocketStopper() = default;
  // False when stopping already: the socket is not used.
  virtual bool AddSocket(int fd) = 0;
  // Before the socket is closed, so that no stop reaches a number reused by another file.
  virtual void RemoveSocket(int fd) = 0;
};

struct StreamingGet {
  std::string address;
  std::vector<std::pair<std::string, std::string>> headers;
  // For connecting, and for the longest silence while the answer is read (whole seconds).
  std::chrono::milliseconds timeout{15000};
  SocketStopper* stopper = nullptr;
  // Once the status line and headers are in: false ends the request.
  std::function<bool(int status, const std::function<std::string(const char* name)>& header)> onHeaders;
  // Each piece of the body: false ends the request.
  std::function<bool(const char* data, size_t n)> onBody;
};

// "" when the answer was read to its end or a callback ended it; else why the request failed,
// in words (as Describe does for the other client).
std::string Run(const StreamingGet& get);

}  // namespace engine::http
