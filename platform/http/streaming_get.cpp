/*
 * Runs one blocking GET on a libcurl easy handle and passes the answer to the caller's callbacks
 * as it arrives. Run sets the options and performs the transfer, during which libcurl calls the
 * static functions here: sockets are registered with the stopper, the finished header block goes
 * to onHeaders, and the pieces go to onBody. A shared Call records whether a callback ended the
 * transfer, so that Run can tell a wanted stop from a failure.
 */
#include "platform/http/streaming_get.h"

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace engine::http {

namespace {

constexpr long kBufferBytes = 1 << 20;

// Lives on Run's stack and refers to the caller's request, so it is valid only while the transfer
// runs.
struct Call {
  const StreamingGet& get;
  CURL* curl;
  bool ended = false;  // a callback said stop
};

std::string Describe(CURLcode c) {
  switch (c) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST: return "cannot connect";
    case CURLE_OPERATION_TIMEDOUT: return "the connection timed out";
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING: return "the connection broke or went silent while reading the answer";
    case CURLE_SEND_ERROR: return "the request could not be sent";
    case CURLE_SSL_CONNECT_ERROR: return "the secure connection failed";
    case CURLE_PEER_FAILED_VERIFICATION: return "the server's certificate was not accepted";
    default: return std::string("the request failed (") + curl_easy_strerror(c) + ")";
  }
}

size_t OnHeaderLine(char* data, size_t size, size_t n, void* user) {
  auto& call = *static_cast<Call*>(user);
  size_t bytes = size * n;
  // The blank line ends a header block; interim (1xx) blocks are not the answer.
  bool blank = (bytes == 2 && data[0] == '\r' && data[1] == '\n') || (bytes == 1 && data[0] == '\n');
  if (!blank) return bytes;
  long status = 0;
  curl_easy_getinfo(call.curl, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || !call.get.onHeaders) return bytes;
  // Looks in the latest response of this handle and takes the first header of that name; an absent
  // one gives an empty string.
  auto header = [&](const char* name) {
    curl_header* h = nullptr;
    if (curl_easy_header(call.curl, name, 0, CURLH_HEADER, -1, &h) != CURLHE_OK || !h) return std::string();
    return std::string(h->value);
  };
  if (call.get.onHeaders(static_cast<int>(status), header)) return bytes;
  call.ended = true;
  // Any count other than the bytes received makes libcurl abort, and ended marks the abort as
  // wanted.
  return 0;
}

size_t OnBody(char* data, size_t size, size_t n, void* user) {
  auto& call = *static_cast<Call*>(user);
  size_t bytes = size * n;
  if (!call.get.onBody || call.get.onBody(data, bytes)) return bytes;
  call.ended = true;
  // Returning 0 would look like success for an empty piece, so the explicit error value is used.
  return CURL_WRITEFUNC_ERROR;
}

curl_socket_t OpenSocket(void* user, curlsocktype, curl_sockaddr* a) {
  auto* stopper = static_cast<SocketStopper*>(user);
  int fd = ::socket(a->family, a->socktype | SOCK_CLOEXEC, a->protocol);
  if (fd < 0) return CURL_SOCKET_BAD;
  // Registered before libcurl connects, so a stop can reach a connection still being made. A
  // refused socket is closed here because libcurl never receives it.
  if (stopper && !stopper->AddSocket(fd)) {
    ::close(fd);
    return CURL_SOCKET_BAD;
  }
  return fd;
}

int CloseSocket(void* user, curl_socket_t fd) {
  if (auto* stopper = static_cast<SocketStopper*>(user)) stopper->RemoveSocket(fd);
  return ::close(fd);
}

// The function-local static makes the global setup run once, even when several threads start their
// first request together.
void InitOnce() { [[maybe_unused]] static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }

}  // namespace

std::string Run(const StreamingGet& get) {
  InitOnce();
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return "the request could not be prepared";
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, curl_slist_free_all);
  for (auto& [name, value] : get.headers) {
    std::string line = name + ": " + value;
    curl_slist* more = curl_slist_append(headers.get(), line.c_str());
    if (!more) return "the request could not be prepared";
    // Appending to a non-empty list returns the same head, so ownership is released first; reset
    // alone would free the list just extended. When the append fails, the old list is still owned
    // and gets freed.
    headers.release();
    headers.reset(more);
  }
  Call call{get, curl.get()};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, get.address.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Only the address asked for: no proxy from the environment, no redirect.
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, kBufferBytes);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(get.timeout.count()));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // Rounds up to whole seconds with a minimum of one: 15000 ms gives 15, 1500 ms gives 2, and 0
  // gives 1. With the limit of 1 byte per second this ends a silent transfer but sets no cap on
  // its total time.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>((get.timeout.count() + 999) / 1000)));
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeaderLine);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &call);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &call);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, OpenSocket);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, get.stopper);
  curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, CloseSocket);
  // Destroying the handle may close a connection kept after the transfer, so RemoveSocket can
  // still be called while Run is returning.
  curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, get.stopper);
  CURLcode r = curl_easy_perform(c);
  // A stop by a callback comes back from libcurl as an error code, hence the test of ended. An
  // HTTP status such as 404 is no failure here; onHeaders has to judge it.
  if (r == CURLE_OK || call.ended) return {};
  return Describe(r);
}

}  // namespace engine::http
