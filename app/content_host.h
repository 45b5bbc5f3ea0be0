#pragma once
// The content host: serves a folder of packed content over HTTP on loopback from background
// threads, embedded in a run (so a run and a test need no server of their own) and as
// `ward360 serve`. The remote configuration document lies beside the content (see settings.h)
// and is served like any file.
//
// Files are served with their size, content type, ETag and Last-Modified; single byte ranges
// (206 with Content-Range, 416 when unsatisfiable, If-Range honoured); HEAD; 404 for anything
// missing or outside the folder (no "..", no symbolic link leading out). Bodies stream from the
// file in chunks, so memory stays flat in the file size. An optional rate limit is shared by
// every connection of the host, as one network link would be.
#include <memory>
#include <string>

namespace ward360::app {

struct ContentHostOptions {
  int port = 0;               // on 127.0.0.1; 0: a free port
  double megabytesPerSecond = 0;  // 10^6 bytes per second for all connections together; 0: no limit
};

class ContentHost {
 public:
  // Serves folder (may be empty: a host with nothing published). Throws std::runtime_error when
  // the folder is not readable, the rate is negative, or the port cannot be bound.
  explicit ContentHost(const std::string& folder, ContentHostOptions options = {});
  ~ContentHost();
  ContentHost(const ContentHost&) = delete;
  ContentHost& operator=(const ContentHost&) = delete;

  // "http://127.0.0.1:PORT/"
  std::string baseAddress() const;
  int port() const;
  const std::string& folder() const { return folder_; }
  // Ends every transfer and the accept loop; the destructor does it too.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string folder_;
};

}  // namespace ward360::app
