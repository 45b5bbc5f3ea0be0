#include "app/content_host.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace ward360::app {

struct ContentHost::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::atomic<bool> exited{false};
};

ContentHost::ContentHost(const std::string& folder) : impl_(std::make_unique<Impl>()), folder_(folder) {
  auto& s = impl_->server;
  if (!folder.empty()) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
      throw std::runtime_error("content folder " + folder + " is not a folder");
    if (!s.set_mount_point("/", folder)) throw std::runtime_error("cannot serve the content folder " + folder);
  }
  s.set_file_extension_and_mimetype_mapping("json", "application/json");
  s.set_file_extension_and_mimetype_mapping("hash", "text/plain");
  s.set_file_extension_and_mimetype_mapping("bundle", "application/octet-stream");
  // Loopback only: the device's content never leaves this machine.
  impl_->port = s.bind_to_any_port("127.0.0.1");
  if (impl_->port <= 0) throw std::runtime_error("the content host cannot bind a port on 127.0.0.1");
  impl_->thread = std::thread([this] {
    impl_->server.listen_after_bind();
    impl_->exited = true;
  });
  // Stop() only reaches a server that runs: wait for its accept loop.
  while (!s.is_running() && !impl_->exited) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ContentHost::~ContentHost() { Stop(); }

void ContentHost::Stop() {
  if (!impl_->thread.joinable()) return;
  impl_->server.stop();
  impl_->thread.join();
}

std::string ContentHost::baseAddress() const { return "http://127.0.0.1:" + std::to_string(impl_->port) + "/"; }
int ContentHost::port() const { return impl_->port; }

}  // namespace ward360::app
