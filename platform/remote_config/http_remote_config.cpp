// The remote configuration over HTTP. Each fetch runs on a thread of its own with a watchdog for
// the whole time-out (the library's time-outs only bound each read); its outcome is posted to the
// main thread.
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <list>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "platform/engine/registry.h"
#include "platform/engine/runtime.h"
#include "platform/file_system/atomic_file.h"
#include "platform/http/http_client_util.h"
#include "platform/remote_config.h"

namespace engine {

namespace {

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string Seconds(std::chrono::milliseconds ms) {
  std::ostringstream out;
  out << static_cast<double>(ms.count()) / 1000.0 << " s";
  return out.str();
}

class HttpRemoteConfig final : public RemoteConfig {
 public:
  explicit HttpRemoteConfig(HttpRemoteConfigOptions options)
      : RemoteConfig(options.address), options_(std::move(options)) {}

  ~HttpRemoteConfig() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& job : jobs_) job->thread.join();
  }

  void Fetch() override {
    if (!Runtime::Exists()) throw Error("RemoteConfig::Fetch(): no engine::Runtime exists to deliver the answer to");
    auto& rt = Runtime::Current();
    NoteStarted();
    jobs_.remove_if([](const std::unique_ptr<Job>& j) {
      if (!j->finished) return false;
      j->thread.join();
      return true;
    });
    rt.BeginRealWork();
    auto& job = *jobs_.emplace_back(std::make_unique<Job>());
    job.thread = std::thread([this, link = rt.link(), &job] {
      Run(*link);
      job.finished = true;
    });
  }

 private:
  struct Job {
    std::thread thread;
    std::atomic<bool> finished{false};
  };

  void Run(RuntimeLink& link) {
    ConfigValues values, mistyped;
    std::string error = Request(values, mistyped);
    if (error.empty()) {
      if (!options_.keptPath.empty()) {
        // Not synced: the kept answer only stands in while offline, and one a power loss left
        // unreadable reads as none (the defaults, and a message), which costs no more than a fetch.
        if (auto e = WriteFileAtomically(options_.keptPath, Dump(values), false); !e.empty())
          link.Post(
              [msg = "remote configuration: the answer was not kept: " + e] { Runtime::Current().LogError(msg); });
      }
      PostCompletion(link, ConfigOrigin::Remote, std::move(values), {}, true, std::move(mistyped));
      return;
    }
    ConfigValues kept;
    bool haveKept = ReadKept(kept, error);
    PostCompletion(link, haveKept ? ConfigOrigin::Cached : ConfigOrigin::Default,
                   haveKept ? std::move(kept) : ConfigValues{}, std::move(error), true);
  }

  // The fresh document, or why there is none.
  std::string Request(ConfigValues& out, ConfigValues& mistyped) {
    std::string origin, path, error;
    if (!http::SplitAddress(options_.address, origin, path, error)) return error;
    httplib::Client cli = http::MakeClient(origin);
    if (!cli.is_valid()) return "the address " + Quoted(options_.address) + " cannot be used";
    auto t = options_.timeout;
    // The library's own limits sit a little beyond the whole-request limit, so that a silent
    // server is always reported as the time-out it is, whichever thread wakes first.
    auto limit = t + std::chrono::milliseconds(500);
    auto sec = std::chrono::duration_cast<std::chrono::seconds>(limit);
    auto usec = std::chrono::duration_cast<std::chrono::microseconds>(limit - sec);
    cli.set_connection_timeout(sec.count(), usec.count());
    cli.set_read_timeout(sec.count(), usec.count());
    cli.set_write_timeout(sec.count(), usec.count());

    std::string body;
    bool tooLarge = false;
    bool done = false;
    httplib::Result result{nullptr, httplib::Error::Unknown};
    std::thread request([&] {
      auto r = cli.Get(path, [&](const char* data, size_t n) {
        if (body.size() + n > options_.maxDocumentBytes) {
          tooLarge = true;
          return false;
        }
        body.append(data, n);
        return true;
      });
      std::lock_guard lock(mutex_);
      result = std::move(r);
      done = true;
      wake_.notify_all();
    });
    bool timedOut = false, stopped = false;
    {
      std::unique_lock lock(mutex_);
      bool finished = wake_.wait_for(lock, t, [&] { return done || stopping_; });
      stopped = !done && stopping_;
      timedOut = !finished;
    }
    if (timedOut || stopped) {
      // stop() only ends a request that is in flight; one that is just starting needs another.
      std::unique_lock lock(mutex_);
      while (!done) {
        lock.unlock();
        cli.stop();
        lock.lock();
        wake_.wait_for(lock, std::chrono::milliseconds(10), [&] { return done; });
      }
    }
    request.join();

    if (stopped) return "the service was shut down during the request";
    if (timedOut) return "no answer from " + options_.address + " within " + Seconds(t);
    if (tooLarge) return "the answer is larger than " + std::to_string(options_.maxDocumentBytes) + " bytes";
    if (!result) return http::Describe(result.error()) + " (" + options_.address + ")";
    if (result->status != 200) return "the service answered HTTP " + std::to_string(result->status);
    if (!ParseConfigDocument(body, out, error, &mistyped)) return error;
    return {};
  }

  bool ReadKept(ConfigValues& out, std::string& error) const {
    if (options_.keptPath.empty()) return false;
    std::ifstream in(options_.keptPath, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    std::string why;
    if (ParseConfigDocument(text.str(), out, why)) return true;
    error += "; the kept answer " + Quoted(options_.keptPath) + " is unreadable: " + why;
    return false;
  }

  static std::string Dump(const ConfigValues& values) {
    nlohmann::json doc = nlohmann::json::object();
    for (auto& [k, v] : values) doc[k] = v;
    return doc.dump(2) + "\n";
  }

  HttpRemoteConfigOptions options_;
  std::list<std::unique_ptr<Job>> jobs_;  // main thread only
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
};

}  // namespace

std::unique_ptr<RemoteConfig> MakeHttpRemoteConfig(HttpRemoteConfigOptions options) {
  return std::make_unique<HttpRemoteConfig>(std::move(options));
}

}  // namespace engine
