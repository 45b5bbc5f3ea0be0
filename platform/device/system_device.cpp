// The desktop the command runs on.
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <thread>

#include "platform/device/device_service.h"
#include "platform/engine/runtime.h"

// Describes the Linux desktop to the engine and hands addresses to its default program.
// MakeSystemDevice is the way in; the class behind it reads the model and system name from system
// files with uname as fallback, and takes language and number format from the environment. Opening
// an address has two stages: BuildOpenUrlCommand decides without side effects whether it is
// allowed, then OpenURL starts the process or logs the refusal.
extern char** environ;

namespace engine {

namespace {

std::string Trim(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}

// A file that cannot be opened leaves the line empty, so callers see "" for both a missing and a
// blank file.
std::string ReadFirstLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return Trim(line);
}

std::string OsReleaseName() {
  std::ifstream in("/etc/os-release");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("PRETTY_NAME=")) {
      // The prefix is 12 characters long, so PRETTY_NAME="Debian" gives "Debian" with its quotes,
      // which the next step strips.
      std::string v = line.substr(12);
      if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'')) v = v.substr(1, v.size() - 2);
      return v;
    }
  return {};
}

// std::tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 becomes year 2024,
// month 1.
DateTime FromTm(const std::tm& t) { return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec}; }

void Report(const std::string& msg) {
  // Without a runtime there is no log to write to, so the message is dropped.
  if (Runtime::Exists()) Runtime::Current().LogError(msg);
}

class SystemDevice : public DeviceService {
 public:
  SystemLanguage systemLanguage() const override { return SystemLanguageFromEnvironment(); }
  NumberFormat numberFormat() const override { return NumberFormatFromEnvironment(); }

  std::string deviceModel() const override {
    std::string vendor = ReadFirstLine("/sys/class/dmi/id/sys_vendor");
    std::string product = ReadFirstLine("/sys/class/dmi/id/product_name");
    // Trimming the joined text removes the separating space when either part is empty, and leaves
    // "" when both are.
    std::string model = Trim(vendor + " " + product);
    if (!model.empty()) return model;
    utsname u{};
    return uname(&u) == 0 ? std::string(u.machine) + " computer" : "computer";
  }

  std::string operatingSystem() const override {
    utsname u{};
    std::string os = uname(&u) == 0 ? std::string(u.sysname) + " " + u.release : "Linux";
    std::string distro = OsReleaseName();
    return distro.empty() ? os : os + " (" + distro + ")";
  }

  DateTime LocalNow() const override {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return FromTm(t);
  }

  DateTime UtcNow() const override {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    gmtime_r(&now, &t);
    return FromTm(t);
  }

  void OpenURL(std::string_view address) override {
    OpenUrlCommand cmd = BuildOpenUrlCommand(address);
    if (cmd.argv.empty()) {
      Report("OpenURL: " + cmd.refused);
      return;
    }
    std::vector<char*> argv;
    // These pointers refer to the strings inside cmd, which must stay alive and unchanged until
    // the spawn returns.
    for (auto& a : cmd.argv) argv.push_back(a.data());
    // The spawn call finds the end of the arguments by this null entry.
    argv.push_back(nullptr);
    pid_t pid = 0;
    int err = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (err != 0) {
      Report("OpenURL: could not start xdg-open: " + std::string(std::strerror(err)));
      return;
    }
    // Reap the child so it does not linger; the browser it starts outlives it.
    std::thread([pid] {
      int status = 0;
      // A signal can interrupt the wait before the child exits, so EINTR means try again.
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
};

bool HasControl(std::string_view s) {
  // The unsigned type matters: with a signed char, UTF-8 bytes from 0x80 up would be negative and
  // count as control characters.
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

std::string LowerScheme(std::string_view address) {
  auto colon = address.find(':');
  // No colon gives an empty scheme, which matches none of the accepted ones.
  if (colon == std::string_view::npos) return {};
  std::string s(address.substr(0, colon));
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::unique_ptr<DeviceService> MakeSystemDevice() { return std::make_unique<SystemDevice>(); }

OpenUrlCommand BuildOpenUrlCommand(std::string_view address) {
  OpenUrlCommand c;
  // Only the first 200 characters are quoted, which bounds the length of the message.
  std::string quoted = "\"" + std::string(address.substr(0, 200)) + "\"";
  if (address.empty()) {
    c.refused = "refused an empty address";
  } else if (HasControl(address)) {
    c.refused = "refused an address with control characters";
  } else {
    std::string scheme = LowerScheme(address);
    bool web = (scheme == "http" || scheme == "https") && address.substr(scheme.size()).starts_with("://") &&
               address.size() > scheme.size() + 3;
    bool mail = scheme == "mailto" && address.size() > 7;
    if (!web && !mail) c.refused = "refused " + quoted + ": only http, https and mailto addresses are opened";
  }
  // Exactly one of refused and argv ends up filled, which OpenURL relies on. The address is a
  // single argument and no shell parses it.
  if (c.refused.empty()) c.argv = {"xdg-open", std::string(address)};
  return c;
}

}  // namespace engine
