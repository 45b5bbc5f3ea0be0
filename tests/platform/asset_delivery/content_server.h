#pragma once
// A loopback host for published content that a test can make misbehave: cut the connection in
// the middle of a body, serve wrong bytes, ignore byte ranges, hold requests unanswered, or be
// down. It answers byte ranges
// itself (with If-Range against its ETag), so what the client asked for is what it gets.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/asset_delivery/package_format.h"
#include "tests/platform/local_store/temp_dir.h"

namespace testutil {

class ContentServer {
 public:
  struct Seen {
    std::string file, range, ifRange;
    int status = 0;
  };

  explicit ContentServer(std::string folder) : folder_(std::move(folder)) {
    server_.Get(R"(/([A-Za-z0-9._-]+))",
                [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~ContentServer() { Stop(); }

  void Stop() {
    if (!thread_.joinable()) return;
    Hold(false);
    server_.stop();
    thread_.join();
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

  // The next answer for a file whose name holds match ends after n body bytes.
  void CutOnce(std::string match, size_t n) {
    std::lock_guard lock(mutex_);
    cutMatch_ = std::move(match);
    cutAfter_ = n;
  }
  // Answers for files whose name holds match have one byte changed.
  void Corrupt(std::string match) {
    std::lock_guard lock(mutex_);
    corruptMatch_ = std::move(match);
  }
  void IgnoreRanges(bool on) { ignoreRanges_ = on; }
  // While held, requests wait unanswered.
  void Hold(bool on) {
    {
      std::lock_guard lock(mutex_);
      held_ = on;
    }
    released_.notify_all();
  }
  // Until a request is waiting unanswered, or a few seconds have passed.
  bool AwaitHeldRequest() {
    std::unique_lock lock(mutex_);
    return released_.wait_for(lock, std::chrono::seconds(10), [this] { return waiting_ > 0; });
  }

  std::vector<Seen> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  // Requests for files whose name holds part.
  std::vector<Seen> SeenFor(const std::string& part) const {
    std::vector<Seen> out;
    for (auto& s : seen())
      if (s.file.find(part) != std::string::npos) out.push_back(s);
    return out;
  }

 private:
  void Serve(const httplib::Request& req, httplib::Response& res) {
    {
      std::unique_lock lock(mutex_);
      ++waiting_;
      released_.notify_all();
      released_.wait(lock, [this] { return !held_; });
      --waiting_;
    }
    std::string file = req.matches[1];
    // Ranges are answered here; the library must not slice the body a second time.
    const_cast<httplib::Request&>(req).ranges.clear();
    Seen s{file, req.get_header_value("Range"), req.get_header_value("If-Range")};
    std::string path = folder_ + "/" + file;
    if (!std::filesystem::is_regular_file(path)) {
      res.status = 404;
      Record(s, 404);
      return;
    }
    std::string body = ReadFile(path);
    std::string etag = "\"" + engine::Sha256::Of(body).substr(0, 16) + "\"";
    res.set_header("ETag", etag);
    res.set_header("Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT");
    size_t cut = std::string::npos;
    {
      std::lock_guard lock(mutex_);
      if (!corruptMatch_.empty() && file.find(corruptMatch_) != std::string::npos && !body.empty())
        body[body.size() / 2] = static_cast<char>(body[body.size() / 2] ^ 0x5a);
      if (!cutMatch_.empty() && file.find(cutMatch_) != std::string::npos) {
        cut = cutAfter_;
        cutMatch_.clear();
      }
    }
    int status = 200;
    size_t start = 0;
    if (!ignoreRanges_ && s.range.rfind("bytes=", 0) == 0 && (s.ifRange.empty() || s.ifRange == etag)) {
      start = std::stoul(s.range.substr(6));
      if (start < body.size()) {
        status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(start) + "-" + std::to_string(body.size() - 1) + "/" +
                                            std::to_string(body.size()));
      } else {
        start = 0;
      }
    }
    res.status = status;
    Record(s, status);
    auto data = std::make_shared<std::string>(body.substr(start));
    if (cut == std::string::npos) {
      res.set_content(*data, "application/octet-stream");
      return;
    }
    res.set_content_provider(data->size(), "application/octet-stream",
                             [data, cut](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset >= cut) return false;  // the connection drops here
                               sink.write(data->data() + offset, std::min(cut, data->size()) - offset);
                               return true;
                             });
  }

  void Record(Seen s, int status) {
    s.status = status;
    std::lock_guard lock(mutex_);
    seen_.push_back(std::move(s));
  }

  std::string folder_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  int waiting_ = 0;
  std::vector<Seen> seen_;
  std::string cutMatch_, corruptMatch_;
  size_t cutAfter_ = 0;
  std::atomic<bool> ignoreRanges_{false};
};

}  // namespace testutil
