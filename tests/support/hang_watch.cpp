// A test that hangs is killed by ctest with nothing said of where it stood. Once a test has run
// longer than WARD360_TEST_HANG_SECONDS (200 by default, under ctest's limit; 0 turns it off),
// this watch prints the stacks of every thread of the test process and of the programs it
// started (through gdb), and keeps them in WARD360_TEST_HANG_REPORTS when that names a folder.
// The test is left to ctest's time-out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// Its state is never freed: the thread waits on it until the process ends, after gtest has
// deleted its listeners.
class HangWatch {
 public:
  // The thread starts here, before any test, and is waiting when this returns: a test that forks
  // must not find it half started (a child can inherit an allocator lock that thread held, and
  // hang in its first malloc).
  explicit HangWatch(int seconds) : limit_(seconds) {
    std::unique_lock lock(m_);
    std::thread([this] { Watch(); }).detach();
    wake_.wait(lock, [&] { return waiting_; });
  }

  void Started(const ::testing::TestInfo& info) {
    std::lock_guard lock(m_);
    name_ = std::string(info.test_suite_name()) + "." + info.name();
    due_ = std::chrono::steady_clock::now() + limit_;
    ++test_;
    wake_.notify_all();
  }
  void Ended() {
    std::lock_guard lock(m_);
    name_.clear();
    ++test_;
    wake_.notify_all();
  }

 private:
  void Watch() {
    std::unique_lock lock(m_);
    waiting_ = true;
    wake_.notify_all();
    for (;;) {
      wake_.wait(lock, [&] { return !name_.empty(); });
      uint64_t test = test_;
      if (wake_.wait_until(lock, due_, [&] { return test_ != test; })) continue;
      std::string name = name_;
      lock.unlock();
      Report(name);
      lock.lock();
      wake_.wait(lock, [&] { return test_ != test; });  // once a test
    }
  }

  // Written to a file first, so that the report outlives a retry that passes; then to stderr.
  void Report(const std::string& name) {
    std::string file;
    int fd = -1;
    if (const char* dir = std::getenv("WARD360_TEST_HANG_REPORTS"); dir && *dir) {
      std::error_code ec;
      std::filesystem::create_directories(dir, ec);
      file = (std::filesystem::path(dir) / (name + "." + std::to_string(getpid()) + ".txt")).string();
      fd = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    if (fd < 0) {
      file = (std::filesystem::temp_directory_path() / "ward360-hang-XXXXXX").string();
      fd = mkstemp(file.data());
      if (fd >= 0) unlink(file.c_str());
    }
    std::string head = "\n" + name + " has run for " + std::to_string(limit_.count()) +
                       " s: the stacks of its threads and of the programs it started follow\n";
    if (fd < 0) {  // straight to stderr
      Write(STDERR_FILENO, head);
      Dump(STDERR_FILENO);
      return;
    }
    Write(fd, head);
    Dump(fd);
    lseek(fd, 0, SEEK_SET);
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
      Write(STDERR_FILENO, std::string(buf, static_cast<size_t>(n)));
    close(fd);
  }

  static void Write(int fd, const std::string& s) {
    for (size_t done = 0; done < s.size();) {
      ssize_t n = write(fd, s.data() + done, s.size() - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  // This process and the programs it started (a hang may be theirs), bounded so that the report
  // is whole before ctest ends the test.
  static void Dump(int fd) {
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);  // where Yama restricts tracing
    std::vector<std::string> pids{std::to_string(getpid())};
    for (size_t i = 0; i < pids.size() && i < 8; ++i) {
      if (i > 0) Write(fd, "\nprocess " + pids[i] + ", started by the test:\n");
      Stacks(pids[i], fd);
      std::error_code ec;
      for (std::filesystem::directory_iterator it("/proc/" + pids[i] + "/task", ec), end; !ec && it != end;
           it.increment(ec))
        if (std::ifstream in(it->path() / "children"); in)
          for (std::string c; in >> c;) pids.push_back(c);
    }
  }

  static void Stacks(const std::string& pid, int fd) {
    const char* argv[] = {"timeout", "30", "gdb", "-nx", "-batch", "-p", pid.c_str(), "-ex", "thread apply all bt",
                          nullptr};
    pid_t child = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fd, STDERR_FILENO);
    if (posix_spawnp(&child, "timeout", &actions, nullptr, const_cast<char**>(argv), environ) == 0)
      waitpid(child, nullptr, 0);
    else
      Write(fd, "(no stacks: gdb could not be started)\n");
    posix_spawn_file_actions_destroy(&actions);
  }

  std::chrono::seconds limit_;
  std::mutex m_;
  std::condition_variable wake_;
  std::string name_;
  std::chrono::steady_clock::time_point due_;
  uint64_t test_ = 0;
  bool waiting_ = false;
};

// Hands gtest's events to the watch; gtest deletes this one at exit, not the watch.
class Forward : public ::testing::EmptyTestEventListener {
 public:
  explicit Forward(HangWatch* w) : w_(w) {}
  void OnTestStart(const ::testing::TestInfo& info) override { w_->Started(info); }
  void OnTestEnd(const ::testing::TestInfo&) override { w_->Ended(); }

 private:
  HangWatch* w_;
};

HangWatch* g_watch = nullptr;

const bool kInstalled = [] {
  const char* s = std::getenv("WARD360_TEST_HANG_SECONDS");
  int seconds = s ? std::atoi(s) : 200;
  if (seconds > 0)
    ::testing::UnitTest::GetInstance()->listeners().Append(new Forward(g_watch = new HangWatch(seconds)));
  return true;
}();

}  // namespace
