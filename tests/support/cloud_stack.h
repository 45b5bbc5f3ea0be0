#pragma once
// The local cloud stack (tests/cloud_stack/front.js) as a child process on a free loopback port,
// for the tests and benchmarks that need the table and identity services. Ends with the object;
// the stack also ends by itself when its standard input closes (a test that dies leaves nothing).
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace testutil {

class CloudStack {
 public:
  static std::string Folder() { return std::string(WARD360_SOURCE_DIR) + "/tests/cloud_stack"; }
  // "" when the stack can run, else what to do.
  static std::string Missing() {
    if (!std::filesystem::exists(Folder() + "/node_modules/dynalite"))
      return "the local cloud stack is not installed: run make (npm ci in tests/cloud_stack)";
    return {};
  }

  explicit CloudStack(std::vector<std::string> extra = {}) {
    if (auto m = Missing(); !m.empty()) throw std::runtime_error(m);
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::vector<std::string> args{"node", Folder() + "/front.js", "--port", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawnp(&pid_, "node", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    if (rc != 0) {
      ::close(out[0]);
      throw std::runtime_error("cannot start node for the cloud stack");
    }
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    auto doc = nlohmann::json::parse(line, nullptr, false);
    if (!doc.is_object() || !doc.contains("port")) {
      Stop();
      throw std::runtime_error("the cloud stack did not start: " + line);
    }
    port_ = doc["port"].get<int>();
  }
  ~CloudStack() { Stop(); }
  CloudStack(const CloudStack&) = delete;
  CloudStack& operator=(const CloudStack&) = delete;

  void Stop() {
    if (pid_ <= 0) return;
    ::close(stdin_);
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  int port() const { return port_; }
  std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }
  static const char* pool() { return "local:ward360"; }
  // A settings file for `ward360 --settings` that reaches this stack.
  std::string SettingsJson() const { return R"({"cloud": {"endpoint": ")" + endpoint() + R"("}})"; }

  // The control paths: faults, expire, log, reset.
  nlohmann::json Control(const std::string& what, const nlohmann::json& body = nlohmann::json::array()) {
    httplib::Client cli("127.0.0.1", port_);
    auto r = cli.Post(("/__control/" + what).c_str(), body.dump(), "application/json");
    if (!r || r->status != 200) throw std::runtime_error("cloud stack control " + what + " failed");
    return nlohmann::json::parse(r->body);
  }
  // Table requests seen so far ({target, status, at}), in order.
  nlohmann::json Requests() { return Control("log")["requests"]; }
  int Identities() { return Control("log")["identities"].get<int>(); }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

}  // namespace testutil
