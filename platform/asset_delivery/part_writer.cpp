/*
 * Bytes pass through two buffers: the caller gathers them in fill_, and HandOver swaps a full one
 * with work_, which the worker hashes and writes. busy_, guarded by mutex_, says that work_ and
 * the hash are the worker's. A write error is kept and returned by a later Append or by Flush, so
 * Flush must come after the last Append, before the hash is read or the writer destroyed.
 */
#include "platform/asset_delivery/part_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine {

PartWriter::PartWriter(int fd, uint64_t start, Sha256& hash)
    : fd_(fd), hash_(hash), flushedTo_(start), startedTo_(start) {
  fill_.reserve(kBuffer);
  work_.reserve(kBuffer);
  worker_ = std::thread([this] { Work(); });
}

PartWriter::~PartWriter() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

std::string PartWriter::Append(const char* data, size_t n) {
  while (n > 0) {
    size_t take = std::min(n, kBuffer - fill_.size());
    fill_.insert(fill_.end(), data, data + take);
    data += take;
    n -= take;
    if (fill_.size() == kBuffer) HandOver();
  }
  std::lock_guard lock(mutex_);
  return error_;
}

std::string PartWriter::Flush() {
  HandOver();
  std::unique_lock lock(mutex_);
  WaitIdle(lock);
  return error_;
}

void PartWriter::Restart() {
  std::unique_lock lock(mutex_);
  WaitIdle(lock);
  fill_.clear();
  hash_.Reset();
  flushedTo_ = startedTo_ = 0;
  error_.clear();
}

void PartWriter::HandOver() {
  if (fill_.empty()) return;
  std::unique_lock lock(mutex_);
  WaitIdle(lock);
  // The worker is done with work_ by now, so the buffers change places without a copy.
  std::swap(fill_, work_);
  fill_.clear();
  busy_ = true;
  lock.unlock();
  changed_.notify_all();
}

void PartWriter::WaitIdle(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [this] { return !busy_; });
}

void PartWriter::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return busy_ || quit_; });
    // A buffer already handed over is still written after quit_ is set; bytes left in fill_ are
    // not.
    if (!busy_) return;
    bool failed = !error_.empty();
    lock.unlock();
    if (!failed) Write(work_);
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

// On the worker, without the lock: the caller waits for busy_ to drop before touching work_.
void PartWriter::Write(const std::vector<char>& bytes) {
  hash_.Update(bytes.data(), bytes.size());
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      std::string e = std::strerror(errno ? errno : EIO);
      std::lock_guard lock(mutex_);
      error_ = e;
      return;
    }
    done += static_cast<size_t>(w);
  }
  flushedTo_ += bytes.size();
#ifdef __linux__
  // With 1 MiB buffers this comes due after eight full ones. The call only starts the write-back,
  // so the final sync is still needed.
  if (flushedTo_ - startedTo_ >= kWriteBack) {
    ::sync_file_range(fd_, static_cast<off_t>(startedTo_), static_cast<off_t>(flushedTo_ - startedTo_),
                      SYNC_FILE_RANGE_WRITE);
    startedTo_ = flushedTo_;
  }
#endif
}

}  // namespace engine
