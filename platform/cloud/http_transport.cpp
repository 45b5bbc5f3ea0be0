#include <httplib.h>

#include <chrono>
#include <map>
#include <strings.h>

#include "platform/cloud/dynamo_client.h"
#include "platform/http/http_client_util.h"

namespace engine::cloud {

Transport MakeHttpTransport(std::chrono::milliseconds timeout) {
  // One kept-alive connection per origin, used by the client's thread alone.
  auto clients = std::make_shared<std::map<std::string, std::unique_ptr<httplib::Client>>>();
  return [clients, timeout](const std::string& endpoint, const HttpMessage& m) {
    HttpReply reply;
    std::string origin, path, error;
    if (!http::SplitAddress(endpoint, origin, path, error)) {
      reply.error = error;
      return reply;
    }
    auto& cli = (*clients)[origin];
    if (!cli) {
      cli = std::make_unique<httplib::Client>(http::MakeClient(origin));
      auto sec = std::chrono::duration_cast<std::chrono::seconds>(timeout);
      auto usec = std::chrono::duration_cast<std::chrono::microseconds>(timeout - sec);
      cli->set_connection_timeout(sec.count(), usec.count());
      cli->set_read_timeout(sec.count(), usec.count());
      cli->set_write_timeout(sec.count(), usec.count());
      cli->set_keep_alive(true);
      // Headers and body go out as separate writes: without this the second waits for the
      // server's delayed acknowledgement, some 40 ms a request.
      cli->set_tcp_nodelay(true);
    }
    httplib::Headers headers;
    std::string contentType;
    for (auto& [k, v] : m.headers) {
      // The library writes the content type itself.
      if (strcasecmp(k.c_str(), "Content-Type") == 0)
        contentType = v;
      else
        headers.emplace(k, v);
    }
    auto start = std::chrono::steady_clock::now();
    auto r = cli->Post(m.target, headers, m.body, contentType);
    if (!r) {
      reply.timedOut = std::chrono::steady_clock::now() - start >= timeout - std::chrono::milliseconds(50) ||
                       r.error() == httplib::Error::ConnectionTimeout;
      reply.error = http::Describe(r.error()) + " (" + endpoint + ")";
      cli.reset();  // a broken connection is not reused
      return reply;
    }
    reply.status = r->status;
    reply.body = r->body;
    reply.date = r->get_header_value("Date");
    return reply;
  };
}

}  // namespace engine::cloud
