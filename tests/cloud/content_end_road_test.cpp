// The content end played by the ward360 command against the local cloud stack: the demo's scene
// and script, a second completion, and a run killed during the upload then started again.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "tests/support/cloud_exe_fixture.h"

namespace {

const std::string kScene = std::string(WARD360_SOURCE_DIR) + "/content/demo/ContentEnd.scene.json";
const std::string kDemoScript = std::string(WARD360_SOURCE_DIR) + "/content/demo/content-end.jsonl";

class ContentEndRoad : public CloudExeFixture {
 protected:
  std::string RunArgs(const std::string& script) const {
    return "run --headless --main-scene '" + kScene + "' --script '" + script + "' --data '" + Path("data") +
           "' --settings '" + Path("settings.json") + "'";
  }
  // A second completion (the same data folder): the row is found and left alone.
  void CompleteAgain(const char* expectedLog) {
    Write("again.jsonl", std::string(R"({"call": "ScoreNew.ContentEnd"}
{"until": {"log": ")") + expectedLog +
                             R"("}, "timeout": 30}
{"expect": {"inactive": "/Canvas/ScoreBoard/NotSent"}}
{"quit": true}
)");
    ASSERT_EQ(Ward360(RunArgs(Path("again.jsonl"))), 0) << Err() << Slurp(dir_ / "out.txt");
  }

};

TEST_F(ContentEndRoad, TheDemoStoresOneRowAndASecondCompletionWritesNothing) {
  ASSERT_EQ(Ward360(RunArgs(kDemoScript)), 0) << Err();
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["email"], "ana.garcia@example.org");
  EXPECT_EQ(rows[0]["FullName"], "GarcíaAna");
  EXPECT_EQ(rows[0]["Q7H"], "AC");
  EXPECT_EQ(rows[0]["Q8H"], "XB");
  EXPECT_EQ(rows[0]["TOTALPOINT"], "4");
  std::string firstEnd = rows[0]["END DATE"];

  stack.Control("reset");
  CompleteAgain("Already Registered!");
  rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["END DATE"], firstEnd);
  for (auto& r : stack.Requests()) EXPECT_NE(r["target"], "PutItem") << "nothing is put";
}

TEST_F(ContentEndRoad, ARunKilledDuringTheUploadEndsWithExactlyOneRowWhenStartedAgain) {
  // The service stores the row and its answer is late; the run is killed while it waits.
  stack.Control("faults", nlohmann::json::array({{{"kind", "late"}, {"target", "PutItem"}, {"ms", 60000}}}));
  std::string cmd = "exec '" WARD360_EXE "' " + RunArgs(kDemoScript) + " > '" + Path("killed.txt") + "' 2>&1";
  pid_t pid = -1;
  const char* argv[] = {"sh", "-c", cmd.c_str(), nullptr};
  ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool putSent = false;
  while (!putSent && std::chrono::steady_clock::now() < deadline) {
    for (auto& r : stack.Requests()) putSent = putSent || r["target"] == "PutItem";
    if (!putSent) std::this_thread::sleep_for(std::chrono::milliseconds(20));  // waits on another process
  }
  bool stored = false;  // each look is a run of `ward360 results`
  while (putSent && !stored && std::chrono::steady_clock::now() < deadline) stored = !Rows().empty();
  ASSERT_TRUE(stored);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(putSent) << Slurp(dir_ / "killed.txt");
  ASSERT_TRUE(WIFSIGNALED(status));

  // Started again: the content is completed; showing the board checks and finds the row.
  CompleteAgain("Already Registered!");
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["email"], "ana.garcia@example.org");
}

}  // namespace

namespace {

using ContentEndDemo = ExeFixture;

// The command of the README's cloud section, as `make demo` runs it: the stack is started on a
// free port for the command and stopped after.
TEST_F(ContentEndDemo, TheReadmeCommandEndsWithTheResultsTable) {
  std::string src = WARD360_SOURCE_DIR;
  std::string cmd = "cd '" + src + "' && WARD360='" WARD360_EXE "' content/demo/with-cloud-stack.sh " +
                    "content/demo/content-end.sh '" + (dir_ / "data").string() + "' @SETTINGS@ > '" +
                    (dir_ / "out.txt").string() + "' 2>&1";
  std::filesystem::create_directories(dir_ / "data");
  int status = std::system(cmd.c_str());
  std::string out = Slurp(dir_ / "out.txt");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  auto table = out.substr(out.find("--- the results table:"));
  EXPECT_NE(table.find("\nemail,RegistreDate,FullName,Country,Background,Q1H"), std::string::npos) << table;
  EXPECT_NE(table.find(
                "\nana.garcia@example.org,2024-01-01 09:00,GarcíaAna,Spain,Nurse,NONE,NONE,B,A,C,BADC,E,NONE,AC,XB,4,"),
            std::string::npos)
      << table;
}

}  // namespace
