#pragma once
// The partial file of a download, hashed and written on a thread of its own so that the
// transfer's thread only receives: bytes are gathered in a 1 MiB buffer, and a full buffer is
// hashed, written and sent towards the disk while the next one fills.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/asset_delivery/package_format.h"

namespace engine {

class PartWriter {
 public:
  static constexpr size_t kBuffer = 1 << 20;
  // Written ranges are sent to the disk every so often, so that the final sync has little left.
  static constexpr uint64_t kWriteBack = 8 << 20;

  // fd is written from start on; hash holds the bytes before start and gets every byte written.
  PartWriter(int fd, uint64_t start, Sha256& hash);
  ~PartWriter();
  PartWriter(const PartWriter&) = delete;
  PartWriter& operator=(const PartWriter&) = delete;

  // "" or why an earlier write failed (nothing more is written then).
  std::string Append(const char* data, size_t n);
  // Everything appended is hashed and in the file when it returns.
  std::string Flush();
  // After the file was emptied for a fresh start: the hash starts over too.
  void Restart();

 private:
  void HandOver();  // the filled buffer to the worker
  void WaitIdle(std::unique_lock<std::mutex>& lock);
  void Work();
  void Write(const std::vector<char>& bytes);

  const int fd_;
  Sha256& hash_;  // the worker's while busy_
  std::vector<char> fill_, work_;
  uint64_t flushedTo_, startedTo_;  // the worker's
  std::mutex mutex_;
  std::condition_variable changed_;
  bool busy_ = false, quit_ = false;
  std::string error_;
  std::thread worker_;
};

}  // namespace engine
