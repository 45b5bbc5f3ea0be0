#pragma once
// The embedded content host: serves a folder of packed content over HTTP on a free loopback port
// from a background thread, so that a run (and a test) needs no server of its own. The remote
// configuration document lies beside the content (see settings.h).
#include <memory>
#include <string>

namespace ward360::app {

class ContentHost {
 public:
  // Serves folder (may be empty: a host with nothing published). Throws std::runtime_error when
  // the folder is not readable or no port can be bound.
  explicit ContentHost(const std::string& folder);
  ~ContentHost();
  ContentHost(const ContentHost&) = delete;
  ContentHost& operator=(const ContentHost&) = delete;

  // "http://127.0.0.1:PORT/"
  std::string baseAddress() const;
  int port() const;
  const std::string& folder() const { return folder_; }
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string folder_;
};

}  // namespace ward360::app
