// A writer killed with SIGKILL at random moments, 100 times: after each kill the store opens and
// holds every write whose call had returned.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <random>

#include "platform/engine/registry.h"
#include "platform/local_store.h"
#include "tests/platform/local_store/temp_dir.h"

using namespace engine;

namespace {

constexpr int kRuns = 100;
constexpr int32_t kFailed = -1;

std::string KeyOf(int run, int n) { return "run" + std::to_string(run) + "/" + std::to_string(n); }
StoreValue ValueOf(int run, int n) {
  if (n % 2) return run * 1000 + n;
  return "value " + std::to_string(run) + "/" + std::to_string(n) + std::string(static_cast<size_t>(n % 7) * 50, '.');
}
int32_t CounterOf(int run, int n) { return run * 100000 + n; }

// The child: writes until killed, reporting each write after its call has returned.
[[noreturn]] void Writer(const std::string& path, int run, int out) {
  int32_t report = kFailed;
  try {
    auto s = OpenSqliteStore(path);
    for (int32_t n = 0;; ++n) {
      auto v = ValueOf(run, n);
      if (auto* i = std::get_if<int32_t>(&v)) s->SetInt(KeyOf(run, n), *i);
      else s->SetString(KeyOf(run, n), std::get<std::string>(v));
      s->SetInt("counter", CounterOf(run, n));
      report = n;
      if (::write(out, &report, sizeof report) != sizeof report) break;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "writer: %s\n", e.what());
    report = kFailed;
    [[maybe_unused]] auto n = ::write(out, &report, sizeof report);
  }
  ::_exit(1);
}

TEST(StoreCrashTest, EveryReturnedWriteSurvivesAKill) {
  testutil::TempDir dir;
  std::string path = dir / "store.sqlite3";
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::map<std::string, StoreValue> confirmed;  // every write the parent was told of

  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Kill after a random number of reports (0: during the open) and a random further delay.
    int killAfter = std::uniform_int_distribution<int>(0, 12)(rng);
    int yields = std::uniform_int_distribution<int>(0, 3000)(rng);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      Writer(path, run, fds[1]);
    }
    ::close(fds[1]);
    int32_t last = kFailed, v;
    for (int reports = 0; reports < killAfter && ::read(fds[0], &v, sizeof v) == sizeof v; ++reports) {
      ASSERT_NE(v, kFailed) << "the writer could not use the store";
      last = v;
    }
    for (int i = 0; i < yields; ++i) ::sched_yield();
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    while (::read(fds[0], &v, sizeof v) == sizeof v) {  // reports sent before the kill landed
      ASSERT_NE(v, kFailed) << "the writer could not use the store";
      last = v;
    }
    ::close(fds[0]);

    for (int n = 0; n <= last; ++n) confirmed[KeyOf(run, n)] = ValueOf(run, n);
    std::unique_ptr<LocalStore> s;
    ASSERT_NO_THROW(s = OpenSqliteStore(path));
    for (auto& [key, value] : confirmed) {
      auto got = s->Get(key);
      ASSERT_TRUE(got.has_value()) << key << " was lost";
      ASSERT_EQ(*got, value) << key;
    }
    // The write after the last report may or may not have landed; nothing before it is lost.
    if (last >= 0) {
      EXPECT_GE(s->GetInt("counter"), CounterOf(run, last));
    }
    EXPECT_FALSE(s->HasKey(KeyOf(run, last + 2)));
  }
}

}  // namespace
