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
//
// One thread reads every connection's requests without blocking, so a client that sends slowly
// holds no worker: a request must arrive whole within the request time, its head and its body
// each within 16 KiB (no chunked bodies), and one client address holds a bounded number of
// connections (more are answered 503). Workers only answer whole requests, and a client that
// reads its answer slowly is cut: a write that makes no progress for the write time ends the
// connection, and so does an answer the client takes in slower than the floor rate (counted over
// the time the host waits on the client, not over the host's own rate limit).
// Paths are opened beneath the folder's own descriptor, so no symbolic link swapped in meanwhile
// can lead out.
#include <memory>
#include <string>
#include <string_view>

namespace ward360::app {

struct ContentHostOptions {
  int port = 0;               // on 127.0.0.1; 0: a free port
  double megabytesPerSecond = 0;  // 10^6 bytes per second for all connections together; 0: no limit
  double requestSeconds = 10;     // to send a whole request head (and any body), from its first wait
  int connectionsPerAddress = 8;  // open at once from one client address
  double writeSeconds = 5;        // a write may wait this long for the client to take any byte
  // The slowest a client may take in an answer, beyond a first writeSeconds of grace.
  double minBytesPerSecond = 32 * 1024;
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

  // Answers raw bytes as one connection's requests, through the same reading and serving as a
  // socket's, and gives back every byte the host would write (for checks with made-up requests).
  std::string AnswerBytes(std::string_view received);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string folder_;
};

}  // namespace ward360::app
