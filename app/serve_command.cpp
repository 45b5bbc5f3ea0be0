// ward360 serve DIR: the content host on its own, for a device or a run elsewhere on this machine.
#include <signal.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/commands.h"
#include "app/content_host.h"

namespace ward360::app {

namespace {

struct ServeOptions {
  std::string folder;
  int port = 0;
  double megabytesPerSecond = 0;
};

int Serve(const ServeOptions& o) {
  // The host's threads inherit this mask, so the signals reach only sigwait below.
  sigset_t stopSignals, previous;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);
  // Declared before host and so destroyed after it: the old mask comes back once the host is gone,
  // also when its constructor throws.
  struct Restore {
    sigset_t& mask;
    ~Restore() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } restore{previous};

  ContentHost host(o.folder, {o.port, o.megabytesPerSecond});
  char rate[64] = "";
  if (o.megabytesPerSecond > 0) std::snprintf(rate, sizeof rate, ", at most %g MB/s", o.megabytesPerSecond);
  std::printf("serving %s at %s%s (Ctrl-C stops)\n", o.folder.c_str(), host.baseAddress().c_str(), rate);
  std::fflush(stdout);
  int sig = 0;
  // sigwait returns an error number on failure, and the wait then starts again. A signal that
  // arrived during start-up stayed pending while blocked, so it ends the wait at once.
  while (sigwait(&stopSignals, &sig) != 0) {
  }
  host.Stop();
  std::printf("stopped\n");
  std::fflush(stdout);
  return 0;
}

}  // namespace

void AddServeCommand(CLI::App& app, int& exitCode) {
  // Parsing happens after this function returns, so the callback's copy of the pointer keeps the
  // options alive. exitCode is captured by reference and must outlive the parse.
  auto opts = std::make_shared<ServeOptions>();
  auto* cmd = app.add_subcommand("serve", "Serve a folder of packed content on 127.0.0.1 until stopped");
  cmd->add_option("DIR", opts->folder, "The folder to serve")->required()->check(CLI::ExistingDirectory);
  cmd->add_option("--port", opts->port, "Port on 127.0.0.1 (default: a free one, printed on start)")
      ->type_name("N")
      ->check(CLI::Range(0, 65535));
  cmd->add_option("--host-rate", opts->megabytesPerSecond,
                  "Rate limit in megabytes per second shared by all connections (default: none)")
      ->type_name("MB_PER_S")
      ->check(CLI::Validator(
          [](std::string& given) -> std::string {
            // CLI11's own range message spells out the largest double.
            char* end = nullptr;
            double v = std::strtod(given.c_str(), &end);
            // strtod stops at the first character it cannot use, so "5x" leaves end at the x and
            // is refused. Empty text would pass that test and has its own. !(v >= 0) refuses NaN
            // as well as negatives, which v < 0 would let through.
            if (given.empty() || *end != '\0' || !(v >= 0))
              return "expected megabytes per second, 0 (no limit) or more, got " + given;
            return {};
          },
          "MB_PER_S >= 0"));
  cmd->callback([opts, &exitCode] { exitCode = Serve(*opts); });
}

}  // namespace ward360::app
