// The cloud client's own CPU time per GetItem and PutItem against the local stack (this process:
// the main thread and the client's thread, not the server), beside Debian's boto3 doing the same
// requests in the same run: at most half of boto3's. Wall time per request of both is printed
// beside it; the stack's own time is in both.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/cloud/dynamo_client.h"
#include "platform/engine.h"
#include "tests/support/cloud_stack.h"

namespace {

// Requests of each kind in a measured loop; the Python side is given the same number, so totals
// can be compared directly.
constexpr int kRequests = 300;
constexpr double kTargetRatio = 0.5;
constexpr const char* kRegion = "us-east-1";

// The process clock adds up the CPU time of all threads, so sleeping in Await costs nothing while
// the client's thread is still counted.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}
// A steady clock has no meaningful zero; only differences between two readings are used, and clock
// adjustments cannot disturb them.
double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A results row as the content end writes it.
engine::CloudItem Row() {
  engine::CloudItem row{{"email", "bench@example.org"},   {"RegistreDate", "2024-01-01 09:00"},
                        {"FullName", "LopezAna"},         {"Country", "Spain"},
                        {"Background", "Nurse"},          {"TOTALPOINT", "4"},
                        {"END DATE", "2024-01-01 10:30"}, {"PhoneSystem", "ANDROID"},
                        {"DeviceModel", "bench device"},  {"DeviceOS", "Linux"}};
  // Ten answers join the ten fields above, so a row has 20 attributes. RunBoto3 sends this same
  // row to its script.
  for (const char* q : {"Q1H", "Q2H", "Q3", "Q4", "Q5", "Q61", "Q62", "Q63", "Q7H", "Q8H"}) row[q] = "AC";
  return row;
}

// Seconds for the whole loop, not per request; the division comes when the counters are set.
struct Loop {
  double cpu = 0, wall = 0;
};

// Waits without spinning: the main thread sleeps until the client posts its answer.
template <class Start>
bool Await(engine::Runtime& rt, Start start) {
  bool ok = false, done = false;
  start([&](bool good) {
    ok = good;
    done = true;
  });
  // The callback writes to this function's locals by reference, so returning before it has run
  // would leave it with dangling references. The ten seconds limit one sleep, not the request: the
  // loop goes round again until done is set.
  while (!done) {
    rt.WaitForPost(std::chrono::steady_clock::now() + std::chrono::seconds(10));
    rt.DrainQueue();
  }
  return ok;
}

struct Ours {
  Loop get, put;
  std::string error;
};

Ours RunOurs(const testutil::CloudStack& stack) {
  Ours out;
  engine::Runtime rt;
  engine::DynamoCloudOptions o;
  o.endpoint = stack.endpoint();
  o.identityPool = testutil::CloudStack::pool();
  o.identityRegion = o.tableRegion = kRegion;
  auto client = engine::MakeDynamoCloudTables(o);
  auto owner = std::make_shared<int>(0);
  // The key is built from the row's own email, so the gets ask for the item that the puts write.
  engine::CloudItem row = Row(), key{{"email", row["email"]}};
  auto get = [&](auto done) {
    client->GetItem("dvktb", key, owner,
                    [done](const engine::CloudStatus& s, const engine::CloudItem&) { done(s.ok()); });
  };
  auto put = [&](auto done) {
    client->PutItem("dvktb", row, engine::PutCondition::None, "", owner,
                    [done](const engine::CloudStatus& s) { done(s.ok()); });
  };
  // Five unmeasured rounds keep first-use costs such as connecting out of the figures. The put
  // goes first so that the row exists when the get asks for it.
  for (int i = 0; i < 5; ++i)
    if (!Await(rt, put) || !Await(rt, get)) {
      out.error = "the client's requests failed against the local stack";
      return out;
    }
  // The two lambdas have different types; std::function gives both pairs one type, which the
  // braced list needs. All gets are measured before the puts.
  for (auto [loop, call] : {std::pair{&out.get, std::function<bool()>([&] { return Await(rt, get); })},
                            std::pair{&out.put, std::function<bool()>([&] { return Await(rt, put); })}}) {
    double cpu = CpuSeconds(), wall = WallSeconds();
    for (int i = 0; i < kRequests; ++i)
      if (!call()) {
        out.error = "a request failed during the loop";
        return out;
      }
    loop->cpu = CpuSeconds() - cpu;
    loop->wall = WallSeconds() - wall;
  }
  return out;
}

// boto3 in its own process, from Debian's Python (not one a user put first on the path).
std::optional<nlohmann::json> RunBoto3(const testutil::CloudStack& stack, std::string& error) {
  const char* python = "/usr/bin/python3";
  std::string script = std::string(WARD360_SOURCE_DIR) + "/bench/cloud_boto3.py";
  std::string n = std::to_string(kRequests), endpoint = stack.endpoint(), pool = testutil::CloudStack::pool();
  // in feeds the child's standard input and out collects its standard output; index 0 is the read
  // end of each.
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) return error = "pipe failed", std::nullopt;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  // The child must not keep the write end of its own input, or it would never see that input end.
  posix_spawn_file_actions_addclose(&fa, in[1]);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  std::string region = kRegion;
  // The arguments point into the local strings above, which must stay alive and unchanged until
  // the spawn call returns.
  char* argv[] = {
      const_cast<char*>(python), script.data(), endpoint.data(), pool.data(), region.data(), n.data(), nullptr};
  pid_t pid = -1;
  // The path is used as given, with no search of PATH. Failure comes back as an error number in
  // rc, which guards each later step that needs a child.
  int rc = posix_spawn(&pid, python, &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(in[0]);
  ::close(out[1]);
  nlohmann::json row;
  for (auto& [k, v] : Row()) row[k] = v;
  std::string body = row.dump();
  if (rc == 0) (void)!::write(in[1], body.data(), body.size());
  ::close(in[1]);
  std::string text;
  char buf[4096];
  // Reading stops at end of file, which can come only because the parent has closed its own copy
  // of the write end.
  for (ssize_t got; rc == 0 && (got = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(got));
  ::close(out[0]);
  int status = 0;
  // The child is waited for after its output is drained; the other way round, a child blocked on a
  // full pipe would never exit.
  if (rc == 0) ::waitpid(pid, &status, 0);
  // With exceptions turned off, bad or empty output gives a discarded value, which the is_object
  // test below catches.
  auto doc = nlohmann::json::parse(text, nullptr, false);
  // status is still 0 after a failed spawn and would read as a normal exit, so rc has to be tested
  // as well.
  if (rc != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !doc.is_object()) {
    error = "boto3 did not run (install Debian's python3-boto3: make deps)";
    return std::nullopt;
  }
  return doc;
}

void BM_CloudClientAgainstBoto3(benchmark::State& state) {
  if (auto m = testutil::CloudStack::Missing(); !m.empty()) {
    state.SkipWithError(m.c_str());
    return;
  }
  for (auto _ : state) {
    // Both clients run one after the other against this one stack, so they meet the same server.
    testutil::CloudStack stack;
    Ours ours = RunOurs(stack);
    if (!ours.error.empty()) {
      state.SkipWithError(ours.error.c_str());
      return;
    }
    std::string error;
    auto peer = RunBoto3(stack, error);
    if (!peer) {
      state.SkipWithError(error.c_str());
      return;
    }
    const double n = kRequests, us = 1e6;
    // Both totals cover the same number of requests, so their ratio is also the ratio per request:
    // 0.06 s against 0.15 s gives 0.4, within the target of 0.5.
    double getRatio = ours.get.cpu / (*peer)["get_cpu"].get<double>();
    double putRatio = ours.put.cpu / (*peer)["put_cpu"].get<double>();
    // The reported time is our client's two loops only; starting the stack, the warm-up and the
    // Python run are left out.
    state.SetIterationTime(ours.get.wall + ours.put.wall);
    // Seconds per loop become microseconds per request: 0.06 / 300 * 1e6 is 200.
    state.counters["get_cpu_us"] = ours.get.cpu / n * us;
    state.counters["boto3_get_cpu_us"] = (*peer)["get_cpu"].get<double>() / n * us;
    state.counters["get_cpu_ratio"] = getRatio;
    state.counters["put_cpu_us"] = ours.put.cpu / n * us;
    state.counters["boto3_put_cpu_us"] = (*peer)["put_cpu"].get<double>() / n * us;
    state.counters["put_cpu_ratio"] = putRatio;
    state.counters["get_wall_us"] = ours.get.wall / n * us;
    state.counters["boto3_get_wall_us"] = (*peer)["get_wall"].get<double>() / n * us;
    state.counters["put_wall_us"] = ours.put.wall / n * us;
    state.counters["boto3_put_wall_us"] = (*peer)["put_wall"].get<double>() / n * us;
    std::string label = "boto3 " + (*peer)["boto3"].get<std::string>();
    // Missing the target on either operation only extends the label; the benchmark still completes
    // and reports its counters.
    if (getRatio > kTargetRatio || putRatio > kTargetRatio) {
      char msg[160];
      std::snprintf(msg, sizeof msg, "; above target: %.0f %% / %.0f %% of boto3's CPU (at most %.0f %%)",
                    getRatio * 100, putRatio * 100, kTargetRatio * 100);
      label += msg;
    }
    state.SetLabel(label);
  }
}
// One iteration is enough because it already averages over hundreds of requests, and more would
// start the stack and Python again each time.
BENCHMARK(BM_CloudClientAgainstBoto3)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
