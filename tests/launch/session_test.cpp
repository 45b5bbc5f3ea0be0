// The launch as a user meets it: the ward360 executable plays session scripts on the main scene.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <thread>

#include "platform/engine.h"
#include "platform/local_store.h"

namespace {

namespace fs = std::filesystem;

// These tests run the ward360 executable as a separate process, so a run is judged by what it
// leaves behind: its exit code, its output and the store on disk. A scripted session is the main
// assertion, since `Play` passes only if the runner exits with 0, and `Err` then supplies the
// reason for a failure. Each test has its own temporary folder, with the run's data under `data`
// and the captured streams beside it. Runs within one test share that data unless the test removes
// it. The last test starts the process itself, because it needs a pid to kill.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "ward360-session-XXXXXX").string();
    // `mkdtemp` writes the final name over the X's in place, which is why it gets the string's own
    // buffer and `dir_` is set only afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Plays a script on the shipped main scene with the demo host's configuration; the exit code.
  int Play(const std::string& script, const std::string& extra = "") {
    // Paths are single-quoted for the shell, so they may hold spaces but no single quote. `extra`
    // goes in unquoted and can carry several arguments.
    std::string cmd = "'" WARD360_EXE "' run --headless --script '" + script + "' --data '" + (dir_ / "data").string() +
                      "' --content '" WARD360_SOURCE_DIR "/content/demo/host' " + extra + " > '" +
                      (dir_ / "out.txt").string() + "' 2> '" + (dir_ / "err.txt").string() + "'";
    int status = std::system(cmd.c_str());
    // Exit codes run from 0 to 255, so -1 cannot be mistaken for one.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Err() const {
    std::ifstream in(dir_ / "err.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::string Session(const char* name) { return std::string(WARD360_SOURCE_DIR "/tests/launch/sessions/") + name; }
  fs::path dir_;
};

TEST_F(SessionTest, FirstTimeUserFromSplashToTheUpdateCheck) {
  EXPECT_EQ(Play(Session("first-time-user.jsonl")), 0) << Err();
}

TEST_F(SessionTest, ReturningUserGoesStraightToTheUpdateCheck) {
  EXPECT_EQ(Play(Session("returning-user.jsonl")), 0) << Err();
}

TEST_F(SessionTest, ADamagedStoreKeepsEveryGoodRowAndTheRunGoesOn) {
  const std::string store = (dir_ / "data" / "store.sqlite3").string();
  {
    // The inner block destroys the store object before SQLite opens the same file directly below.
    auto s = engine::OpenSqliteStore(store);
    s->SetString("APP_REGISTRO_DATE", "2026-01-05 10:00");
    s->SetString("EMAIL", "ana@example.org");
    s->SetInt("GUIDESHOWNUM", 2);
    s->SetString("USERNAME", "Ana");
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
  // The row now claims to be an int while its value is still the text "Ana". One of the four rows
  // is thus unreadable, which gives the "3 keys" and "1 could not be read" expected below.
  ASSERT_EQ(sqlite3_exec(db, "UPDATE store_entries SET type = 'int' WHERE key = 'USERNAME'", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  // The temporary stream is destroyed at the end of this statement, so the script is completely
  // written before the runner reads it.
  std::ofstream(dir_ / "salvage.jsonl") << R"({"setup": {"remote_config": {"android_version": "1.0"}}}
{"expect": {"store": "EMAIL", "equals": "ana@example.org"}}
{"expect": {"store": "GUIDESHOWNUM", "equals": 2}}
{"expect": {"store_absent": "USERNAME"}}
{"until": {"shown": {"field": "UpdateChecker.InternetConnectionUI"}}, "timeout": 10}
)";
  ASSERT_EQ(Play((dir_ / "salvage.jsonl").string()), 0) << Err();
  const std::string said = "a new store holds the 3 keys that still read correctly (1 could not be read)";
  const std::string err = Err();
  EXPECT_NE(err.find(said), std::string::npos) << err;
  // One newline in the whole error output means the salvage message is a single line and nothing
  // else was reported.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  std::ifstream out(dir_ / "out.txt");
  std::stringstream transcript;
  transcript << out.rdbuf();
  EXPECT_NE(transcript.str().find(said), std::string::npos) << transcript.str();
  // The match stops at ".damaged-", leaving the rest of the file name open.
  EXPECT_NE(transcript.str().find("moved aside to \"" + store + ".damaged-"), std::string::npos);
}

TEST_F(SessionTest, AFullDiskKeepsTheProfileInMemoryAndWritesItWhenThereIsRoom) {
  ASSERT_EQ(Play(Session("full-disk.jsonl")), 0) << Err();
  std::ifstream out(dir_ / "out.txt");
  std::stringstream transcript;
  transcript << out.rdbuf();
  const std::string t = transcript.str();
  size_t reported = 0;
  // Counts occurrences by searching again from one past the last hit. The warning must appear
  // once, however many writes the full disk turned away.
  for (size_t at = t.find("the value is kept"); at != std::string::npos; at = t.find("the value is kept", at + 1)) ++reported;
  EXPECT_EQ(reported, 1u) << t;
  // Written at quit: the next run meets a returning user.
  auto store = engine::OpenSqliteStore((dir_ / "data" / "store.sqlite3").string());
  EXPECT_EQ(store->GetString("EMAIL"), "ana@example.org");
  EXPECT_EQ(store->GetString("APP_REGISTRO_DATE"), "2026-12-22 09:30");
}

TEST_F(SessionTest, EveryLaunchStopHasAWayOnInTheLayoutThePhoneIsHeldIn) {
  for (const char* s : {"landscape-update-alert.jsonl", "update-alert-no-store-page.jsonl", "check-again.jsonl",
                        "installed-version-no-number.jsonl"}) {
    // Each session starts without the store of the one before; otherwise a profile saved earlier
    // could change the path through the launch.
    fs::remove_all(dir_ / "data");
    EXPECT_EQ(Play(Session(s)), 0) << s << "\n" << Err();
  }
}

TEST_F(SessionTest, AnUnrelatedSettingOfAnotherTypeLeavesTheAnswerInForce) {
  EXPECT_EQ(Play(Session("unrelated-setting.jsonl")), 0) << Err();
}

TEST_F(SessionTest, TheProfileIsStoredByteForByteAsTyped) {
  EXPECT_EQ(Play(Session("typed-as-is.jsonl")), 0) << Err();
}

TEST_F(SessionTest, PublishedVersionAboveTheInstalledOneStopsAtTheAlert) {
  EXPECT_EQ(Play(Session("update-alert.jsonl")), 0) << Err();
}

TEST_F(SessionTest, ConfigurationFromDefaultsOrTheCacheDoesNotLaunch) {
  EXPECT_EQ(Play(Session("config-unreachable.jsonl")), 0) << Err();
  EXPECT_EQ(Play(Session("config-fresh.jsonl")), 0) << Err();
  EXPECT_EQ(Play(Session("config-cached.jsonl")), 0) << Err();
}

// The runner killed at random moments of a run that writes the store: every write the trace
// reported (it is written after the store call returns) is in the store when it opens again.
TEST_F(SessionTest, StoreHoldsEveryWriteMadeBeforeAKill) {
  // Many writes before and during the first-time flow.
  std::string setup = R"({"setup": {"now": "2026-12-22 09:30", "store": {)";
  // Builds `"K0": 0,"K1": 1` and so on up to K299, with the comma placed before every entry but
  // the first.
  for (int i = 0; i < 300; ++i) setup += (i ? "," : "") + std::string("\"K") + std::to_string(i) + "\": " + std::to_string(i);
  setup += "}}}\n";
  std::ifstream demo(Session("first-time-user.jsonl"));
  std::string line, script = setup;
  bool first = true;
  while (std::getline(demo, line)) {
    // The demo's own first setup line is dropped in favour of the one built above; any later setup
    // line stays.
    if (line.rfind("{\"setup\"", 0) == 0 && first) {
      first = false;
      continue;
    }
    script += line + "\n";
  }
  fs::path scriptPath = dir_ / "writes.jsonl";
  std::ofstream(scriptPath) << script;

  auto start = [&](const fs::path& data, const fs::path& trace) {
    pid_t pid = fork();
    if (pid == 0) {
      int null = ::open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl(WARD360_EXE, WARD360_EXE, "run", "--headless", "--script", scriptPath.c_str(), "--data", data.c_str(),
            "--trace", trace.c_str(), "--content", WARD360_SOURCE_DIR "/content/demo/host", static_cast<char*>(nullptr));
      // Reached only if `execl` failed. `_exit` ends the child without running the test program's
      // exit handlers or flushing its copied buffers.
      _exit(127);
    }
    return pid;
  };
  // Kills land within the time a whole run takes here, however fast the machine and the runner:
  // the shortest of three, as a first run on cold caches can take twice what the others do.
  int64_t runMicros = INT64_MAX;
  for (int i = 0; i < 3; ++i) {
    // A store left by the previous measurement would make this a different run from the ones
    // killed below, which start with no data.
    fs::remove_all(dir_ / "whole");
    auto t0 = std::chrono::steady_clock::now();
    pid_t whole = start(dir_ / "whole", dir_ / "whole.jsonl");
    ASSERT_GE(whole, 0);
    int wholeStatus = 0;
    waitpid(whole, &wholeStatus, 0);
    ASSERT_TRUE(WIFEXITED(wholeStatus) && WEXITSTATUS(wholeStatus) == 0);
    runMicros = std::min<int64_t>(
        runMicros, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count());
  }

  std::mt19937 rng(std::random_device{}());
  int killedMidRun = 0;
  for (int round = 0; round < 100; ++round) {
    fs::path data = dir_ / ("d" + std::to_string(round));
    fs::path trace = dir_ / ("t" + std::to_string(round) + ".jsonl");
    pid_t pid = start(data, trace);
    ASSERT_GE(pid, 0);
    // The delay is uniform between zero and nine tenths of the shortest run: if that took 200000
    // microseconds, the kill comes within 180000.
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int64_t>(0, runMicros * 9 / 10)(rng)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // A run that finished before its kill is not counted here, but its store is still checked. The
    // pid stays reserved until `waitpid`, so the kill cannot hit another process.
    if (WIFSIGNALED(status)) ++killedMidRun;

    std::map<std::string, nlohmann::json> expected;
    std::ifstream t(trace);
    while (std::getline(t, line)) {
      auto j = nlohmann::json::parse(line, nullptr, false);
      if (j.is_discarded()) continue;  // the last line may be cut by the kill
      if (j.value("ev", "") != "store") continue;
      // Later events overwrite earlier ones for the same key, so the map ends with the last
      // reported state. Null stands for a deleted key.
      if (j.contains("deleted")) expected[j["key"]] = nullptr;
      else expected[j["key"]] = j["value"];
    }
    if (!fs::exists(data / "store.sqlite3")) {
      // A kill may come before the store file exists, but then the trace must not have reported
      // any write.
      EXPECT_TRUE(expected.empty()) << "round " << round;
      continue;
    }
    std::unique_ptr<engine::LocalStore> store;
    ASSERT_NO_THROW(store = engine::OpenSqliteStore((data / "store.sqlite3").string())) << "round " << round;
    // Only this direction is checked. The store may hold a write that the trace lacks, since the
    // kill can fall between the two.
    for (auto& [key, value] : expected) {
      auto got = store->Get(key);
      if (value.is_null()) EXPECT_FALSE(got.has_value()) << key;
      else if (value.is_number()) EXPECT_EQ(got, std::optional<engine::StoreValue>(value.get<int32_t>())) << key;
      else EXPECT_EQ(got, std::optional<engine::StoreValue>(value.get<std::string>())) << key;
    }
  }
  EXPECT_GT(killedMidRun, 50);  // most kills land while the run writes
}

}  // namespace
