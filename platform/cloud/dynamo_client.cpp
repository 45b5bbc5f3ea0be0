/*
 * Turns table operations into signed JSON POSTs and brings each answer back to the runtime that
 * asked. A call goes through Begin into queue_; the worker takes it, has the signer send it and
 * posts the outcome to the call's runtime, where OnAttempt finishes it, parks it in waiting_ for a
 * retry or, for a scan, queues the next page. The queue is shared under mutex_, while retries and
 * callbacks stay on the main thread and identity and keys on the worker. Begin counts a call into
 * the runtime's real work once, so whatever ends the call must count it out once.
 */
#include "platform/cloud/dynamo_client.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/cloud/require.h"
#include "platform/cloud/retry_policy.h"
#include "platform/cloud/wire.h"
#include "platform/engine/runtime.h"
#include "platform/engine/runtime_hook.h"

namespace engine {

namespace {

using nlohmann::json;
using namespace cloud;

// The origin part that goes in the Host header: "127.0.0.1:8000".
std::string HostOf(const std::string& endpoint) {
  auto scheme = endpoint.find("://");
  auto start = scheme == std::string::npos ? 0 : scheme + 3;
  auto end = endpoint.find('/', start);
  return endpoint.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// An HTTP date ("Wed, 23 Dec 2026 16:46:18 GMT") in seconds since 1970; nullopt when unreadable.
std::optional<int64_t> ParseHttpDate(const std::string& text) {
  std::tm tm{};
  const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  if (!end) return std::nullopt;
  // timegm takes the fields as UTC; mktime would shift them by the device's time zone.
  return static_cast<int64_t>(timegm(&tm));
}

// What one attempt gives the main thread.
struct Outcome {
  CloudStatus status;
  json answer;
};

// The identity, the credentials and the clock correction: used by the client's thread only.
class Signer {
 public:
  Signer(const DynamoCloudOptions& o, Transport transport) : options_(o), transport_(std::move(transport)) {
    identityEndpoint_ = options_.identityEndpoint.empty() ? options_.endpoint : options_.identityEndpoint;
  }

  Outcome Send(const std::string& op, const std::string& body) {
    Outcome out;
    if (!EnsureCredentials(out.status)) return out;
    HttpReply reply = SendSigned(op, body);
    out.status = StatusOf(reply);
    // The service tells when credentials have run out or the clock is off: once, at once.
    if (IsExpiredToken(out.status) || IsClockSkewed(out.status)) {
      // An expired token drops the keys, so EnsureCredentials fetches new ones. A skewed clock
      // keeps them: StatusOf has already put the server's date into skew_, and signing again is
      // enough unless the corrected time brings the keys near their expiry.
      if (IsExpiredToken(out.status)) keys_.reset();
      if (!EnsureCredentials(out.status)) return out;
      reply = SendSigned(op, body);
      out.status = StatusOf(reply);
    }
    if (out.status.ok()) {
      out.answer = AnswerObject(reply.body);
      // Without this check a malformed success would reach GetItem as an ok status with no item,
      // just like a missing row.
      if (!out.answer.is_object()) {
        out.status = {CloudErrorKind::Other, "SerializationException",
                      "the answer to " + op + " is not a JSON object (or nests too deep)"};
        out.answer = json();
      }
    }
    return out;
  }

  int64_t identitiesCreated() const { return identitiesCreated_; }

 private:
  int64_t Now() const {
    if (options_.wallClock) return options_.wallClock();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  int64_t CorrectedNow() const { return Now() + skew_; }

  void NoteDate(const std::string& date) {
    auto server = ParseHttpDate(date);
    if (!server) return;
    // With skew_ 0 and a server 100 s ahead, skew_ becomes 100. A later difference of 98 is 2 away
    // and changes nothing; once the device's clock is set right the difference is 0, which is 100
    // away, and skew_ returns to 0.
    int64_t diff = *server - Now();
    // The header has whole seconds and the answer takes time: only a real offset is corrected.
    if (std::llabs(diff - skew_) > 30) skew_ = diff;
  }

  CloudStatus StatusOf(const HttpReply& reply) {
    // Comes before the status is judged, so that even an answer refusing the request's time
    // corrects the clock for the next signature. An empty date changes nothing.
    NoteDate(reply.date);
    if (reply.status == 0) {
      CloudStatus s;
      s.kind = reply.timedOut ? CloudErrorKind::Timeout : CloudErrorKind::Network;
      s.type = reply.timedOut ? "Timeout" : "Network";
      s.message = reply.error;
      return s;
    }
    return StatusOfAnswer(reply.status, reply.body);
  }

  HttpReply Post(const std::string& endpoint, const std::string& target, const char* contentType,
                 const std::string& body, const SigningKeys* keys, const std::string& region,
                 const std::string& service) {
    HttpMessage m;
    m.method = "POST";
    m.target = "/";
    m.headers = {{"Host", HostOf(endpoint)}, {"Content-Type", contentType}, {"X-Amz-Target", target}};
    m.body = body;
    if (keys) {
      SigningParams p;
      p.region = region;
      p.service = service;
      p.epochSeconds = CorrectedNow();
      // A SigV4 signature covers the body and the signed headers, so these must be final before
      // Sign. Identity calls pass no keys and go unsigned, since they are what fetches the keys.
      auto s = Sign(m, *keys, p);
      for (auto& h : s.addedHeaders) m.headers.push_back(h);
    }
    return transport_(endpoint, m);
  }

  HttpReply SendSigned(const std::string& op, const std::string& body) {
    // keys_ must be set here; Send makes sure of it by calling EnsureCredentials first.
    return Post(options_.endpoint, kDynamoTargetPrefix + op, kDynamoContentType, body, &*keys_, options_.tableRegion,
                "dynamodb");
  }

  CloudStatus Identity(const std::string& op, const json& request, std::string& body) {
    HttpReply r = Post(identityEndpoint_, kIdentityTargetPrefix + op, kIdentityContentType, request.dump(), nullptr,
                       options_.identityRegion, "cognito-identity");
    body = r.body;
    CloudStatus s = StatusOf(r);
    if (!s.ok()) s.message = "identity " + op + ": " + s.message;
    return s;
  }

  bool EnsureCredentials(CloudStatus& status) {
    // With refreshBeforeSeconds at 300, keys with 301 s left are still used and keys with 300 s
    // left are renewed.
    if (keys_ && expiration_ - CorrectedNow() > options_.refreshBeforeSeconds) return true;
    keys_.reset();
    if (options_.identityPool.empty()) {
      status = {CloudErrorKind::AccessDenied, "MissingIdentityPool", "no identity pool is set (cloud.identity_pool)"};
      return false;
    }
    if (identityId_.empty()) identityId_ = ReadIdentity();
    // Round 0 uses the identity at hand, or gets one if there is none. If the service answers
    // NotFound, the id is cleared and round 1 asks for a new one; a second NotFound is returned as
    // an error, so identities are not created without end.
    for (int round = 0; round < 2; ++round) {
      std::string body, error;
      if (identityId_.empty()) {
        status = Identity("GetId", GetIdRequest(options_.identityPool), body);
        if (!status.ok()) return false;
        if (!ReadGetId(body, identityId_, error)) {
          status = {CloudErrorKind::Other, "SerializationException", error};
          return false;
        }
        ++identitiesCreated_;
        // Kept before the credentials are asked for, so that a failure there doesn't cost another
        // identity on the next run.
        KeepIdentity();
      }
      status = Identity("GetCredentialsForIdentity", GetCredentialsRequest(identityId_), body);
      // A kept identity the pool no longer knows: a new one, once.
      if (status.kind == CloudErrorKind::NotFound && round == 0) {
        identityId_.clear();
        continue;
      }
      if (!status.ok()) return false;
      SigningKeys keys;
      int64_t expiration = 0;
      if (!ReadCredentials(body, keys, expiration, error)) {
        status = {CloudErrorKind::Other, "SerializationException", error};
        return false;
      }
      // Set only once the answer has been read whole: after a failed renewal keys_ is empty and
      // the next request tries again.
      keys_ = std::move(keys);
      expiration_ = expiration;
      return true;
    }
    return false;
  }

  std::string ReadIdentity() const {
    if (options_.identityFile.empty()) return {};
    std::ifstream in(options_.identityFile, std::ios::binary);
    if (!in) return {};
    std::stringstream text;
    text << in.rdbuf();
    // Parsing without exceptions turns broken text into a discarded value, which is not an object
    // and so counts as no identity.
    json doc = json::parse(text.str(), nullptr, false);
    if (!doc.is_object() || !doc.contains("identity_id") || !doc["identity_id"].is_string()) return {};
    return doc["identity_id"].get<std::string>();
  }

  // Whole or not at all: a run killed while writing keeps the old file.
  void KeepIdentity() const {
    if (options_.identityFile.empty()) return;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p(options_.identityFile);
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    // The process id keeps two processes from writing into the same temporary file. It lies beside
    // the target because a rename can't cross file systems.
    std::string tmp = options_.identityFile + ".tmp-" + std::to_string(::getpid());
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out << json{{"identity_id", identityId_}}.dump() << "\n";
      out.flush();
      if (!out) return;
    }
    // The bytes are synced before the rename; otherwise a power loss could leave the final name on
    // an empty file. Failures here are not reported, and identityId_ still serves for this run.
    int fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
    fs::rename(tmp, p, ec);
  }

  DynamoCloudOptions options_;
  Transport transport_;
  std::string identityEndpoint_;
  std::string identityId_;
  std::optional<SigningKeys> keys_;
  int64_t expiration_ = 0;
  // Server time minus Now(), in seconds; applied to both signing and expiry.
  int64_t skew_ = 0;
  int64_t identitiesCreated_ = 0;
};

class DynamoCloudTables final : public CloudTables {
 public:
  explicit DynamoCloudTables(const DynamoCloudOptions& o)
      : options_(o),
        retry_(RetryOptions{.baseSeconds = o.retryBaseSeconds, .seed = o.jitterSeed}),
        signer_(o, o.transport ? o.transport : MakeHttpTransport(o.timeout)) {
    worker_ = std::thread([this] { Work(); });
  }

  ~DynamoCloudTables() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    // A request being sent runs to its end and its outcome is still posted. After the join no
    // other thread touches queue_, so the loops below need no lock.
    worker_.join();
    // Outcomes posted but not yet run now find alive_ gone and end their real work without
    // touching this object. Their calls are in neither list below, so none is counted out twice.
    alive_.reset();
    releaseHook_.Detach();
    // Requests that never reached their end: the runner no longer waits for them, if it is
    // still there.
    for (auto& w : waiting_)
      if (Runtime* rt = w.call->link->runtime()) rt->EndRealWork();
    for (auto& j : queue_)
      if (Runtime* rt = j.call->link->runtime()) rt->EndRealWork();
  }

  void LoadTable(const std::string& table, Owner owner, StatusCallback done) override {
    Start("DescribeTable", table, DescribeTableRequest(table), std::move(owner),
          [done = std::move(done)](const CloudStatus& s, Call&) { done(s); });
  }

  void GetItem(const std::string& table, const CloudItem& key, Owner owner, ItemCallback done) override {
    Start("GetItem", table, GetItemRequest(table, key), std::move(owner),
          [done = std::move(done)](const CloudStatus& s, Call& c) {
            CloudItem item;
            CloudStatus status = s;
            // DynamoDB leaves "Item" out when no row has the key: the callback then gets an ok
            // status with an empty item.
            if (s.ok() && c.answer.contains("Item")) {
              std::string error;
              if (!ItemFromWire(c.answer["Item"], item, error))
                status = {CloudErrorKind::Other, "SerializationException", error};
            }
            done(status, status.ok() ? item : CloudItem{});
          });
  }

  void PutItem(const std::string& table, const CloudItem& item, PutCondition condition,
               const std::string& keyAttribute, Owner owner, StatusCallback done) override {
    cloud::Require((condition == PutCondition::None || !keyAttribute.empty()), "PutItem(): a condition needs the key's name");
    Start("PutItem", table, PutItemRequest(table, item, condition, keyAttribute), std::move(owner),
          [done = std::move(done)](const CloudStatus& s, Call&) { done(s); });
  }

  void Scan(const std::string& table, const std::vector<std::string>& attributes, int maxPages, Owner owner,
            ScanCallback done) override {
    cloud::Require(maxPages >= 1, "Scan(): at least one page");
    auto call = Make("Scan", table, ScanRequest(table, attributes, json(), options_.scanPageSize), std::move(owner),
                     [done = std::move(done)](const CloudStatus& s, Call& c) {
                       done(s, s.ok() ? c.scan : CloudScanResult{});
                     });
    // ScanPage builds the requests for later pages from these; the null start key above asks for
    // the first page.
    call->attributes = attributes;
    call->maxPages = maxPages;
    Begin(call);
  }

  double BackoffSeconds(int retry) override {
    cloud::Require(retry >= 1, "BackoffSeconds(): retries count from 1");
    return retry_.Backoff(retry);
  }

 private:
  struct Call {
    std::string op, table;
    json request;
    Owner owner;
    std::function<void(const CloudStatus&, Call&)> finish;
    // The runtime it answers on; its answer is dropped if that runtime ends first.
    std::shared_ptr<RuntimeLink> link;
    int attempts = 0;  // of the current page
    json answer;
    // Scans only.
    std::vector<std::string> attributes;
    int maxPages = 1;
    CloudScanResult scan;
  };
  struct Waiting {
    double due;
    std::shared_ptr<Call> call;
  };
  struct Job {
    std::shared_ptr<Call> call;
    std::string body;
  };

  std::shared_ptr<Call> Make(std::string op, const std::string& table, json request, Owner owner,
                             std::function<void(const CloudStatus&, Call&)> finish) {
    cloud::Require(Runtime::Exists(), "CloudTables: requests need an engine::Runtime to answer on");
    auto c = std::make_shared<Call>();
    c->op = std::move(op);
    c->table = table;
    c->request = std::move(request);
    c->owner = std::move(owner);
    c->finish = std::move(finish);
    c->link = Runtime::Current().link();
    return c;
  }

  void Start(std::string op, const std::string& table, json request, Owner owner,
             std::function<void(const CloudStatus&, Call&)> finish) {
    Begin(Make(std::move(op), table, std::move(request), std::move(owner), std::move(finish)));
  }

  void Begin(const std::shared_ptr<Call>& call) {
    // Retries and later scan pages go through Enqueue alone. Counting them here too would leave
    // the runtime waiting for work that never ends.
    Runtime::Current().BeginRealWork();
    Enqueue(call);
  }

  void Enqueue(const std::shared_ptr<Call>& call) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back({call, call->request.dump()});
    }
    wake_.notify_all();
  }

  void Work() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Tested before the queue is looked at: jobs still queued stay there, and the destructor
        // ends their real work.
        if (stopping_) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      // Sent without the lock, so that Enqueue on the main thread never waits for the network.
      Outcome outcome = signer_.Send(job.call->op, job.body);
      std::weak_ptr<bool> alive = alive_;
      job.call->link->Post([this, alive, call = job.call, outcome = std::move(outcome)]() mutable {
        if (alive.lock())
          OnAttempt(call, std::move(outcome));
        else
          Runtime::Current().EndRealWork();
      });
    }
  }

  // Main thread, in the call's runtime (from its queue).
  void OnAttempt(const std::shared_ptr<Call>& call, Outcome outcome) {
    Runtime& rt = Runtime::Current();
    Call& c = *call;
    // Counts the attempt just made: after the first failure it is 1, and the trace below announces
    // attempt 2.
    ++c.attempts;
    if (outcome.status.ok()) {
      retry_.OnSuccess();
      c.answer = std::move(outcome.answer);
      if (c.op == "Scan" && !ScanPage(call)) return;
      Finish(c, outcome.status);
      return;
    }
    double delay = 0;
    if (retry_.TakeRetry(c.attempts, outcome.status.kind, delay)) {
      rt.Trace("cloud-retry", {{"target", c.op + " " + c.table},
                               {"attempt", c.attempts + 1},
                               {"delay", delay},
                               {"after", outcome.status.type}});
      // The same call waits with its request and attempt count, and its due time is on this
      // runtime's clock.
      waiting_.push_back({rt.time() + delay, call});
      releaseHook_.Ensure();
      return;
    }
    // Tells the two reasons for giving up apart: with maxAttempts at 3, a retryable error that
    // ends the call on attempt 2 gets the note, one on attempt 3 doesn't.
    if (IsRetryable(outcome.status.kind) && c.attempts < retry_.options().maxAttempts)
      outcome.status.message += " (no retry: the retry quota is spent)";
    Finish(c, outcome.status);
  }

  // Takes one page's items; false when another page was asked for.
  bool ScanPage(const std::shared_ptr<Call>& call) {
    Call& c = *call;
    ++c.scan.pages;
    if (auto items = c.answer.find("Items"); items != c.answer.end() && items->is_array()) {
      for (auto& wire : *items) {
        CloudItem item;
        std::string error;
        // An item that can't be decoded is left out and the scan goes on.
        if (ItemFromWire(wire, item, error)) c.scan.items.push_back(std::move(item));
      }
    }
    auto last = c.answer.find("LastEvaluatedKey");
    if (last == c.answer.end() || !last->is_object() || last->empty()) return true;
    // With maxPages at 2, a key after page 1 asks for page 2. A key after page 2 ends the scan
    // with complete false: the caller gets the items of both pages and learns that the table may
    // hold more.
    if (c.scan.pages >= c.maxPages) {
      c.scan.complete = false;
      return true;
    }
    c.request = ScanRequest(c.table, c.attributes, *last, options_.scanPageSize);
    // Attempts made for earlier pages would otherwise count against this one.
    c.attempts = 0;
    Enqueue(call);
    return false;
  }

  // Retries whose wait is over go back to the queue, in the order they became due. Those of a
  // runtime that has ended are dropped: their time was that runtime's.
  void Release() {
    if (waiting_.empty()) return;
    double now = Runtime::Current().time();
    std::vector<std::shared_ptr<Call>> due;
    std::erase_if(waiting_, [&](const Waiting& w) {
      // No EndRealWork here, since the runtime that counted the call is gone.
      if (!w.call->link->runtime()) return true;
      if (w.due > now) return false;
      due.push_back(w.call);
      return true;
    });
    for (auto& c : due) Enqueue(c);
  }

  void Finish(Call& c, const CloudStatus& status) {
    std::vector<TraceField> fields{{"kind", "cloud"}, {"target", c.op + " " + c.table}, {"ok", status.ok()}};
    if (!status.ok()) fields.emplace_back("error", status.Describe());
    if (c.op == "Scan") fields.emplace_back("detail", std::to_string(c.scan.pages) + " pages");
    Runtime& rt = Runtime::Current();
    rt.Trace("request", fields);
    // Comes before the owner is checked, so that a request whose owner is gone is still counted
    // out; only its callback is skipped.
    rt.EndRealWork();
    if (c.owner.expired()) return;
    c.finish(status, c);
  }

  DynamoCloudOptions options_;
  RetryPolicy retry_;  // main thread
  std::vector<Waiting> waiting_;  // main thread
  // In whichever runtime has retries waiting; it never touches one that has ended.
  RuntimeHook releaseHook_{Phase::Input, [this] { Release(); }};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  Signer signer_;  // client thread
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace

std::unique_ptr<CloudTables> MakeDynamoCloudTables(const DynamoCloudOptions& options) {
  return std::make_unique<DynamoCloudTables>(options);
}

}  // namespace engine
