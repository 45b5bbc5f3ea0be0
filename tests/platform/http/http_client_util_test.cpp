// MakeClient splits plain http origins itself; each form must reach the same server, with the
// same Host header, as the library's own parse of the origin, and odd forms stay the library's.
// Only forms that resolve without a name server: the tests send nothing beyond loopback.
#include "platform/http/http_client_util.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

class EchoHost {
 public:
  EchoHost() {
    server_.Get("/", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("Host"), "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~EchoHost() {
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

// "" when there was no answer, else the Host header the server was sent.
std::string HostSent(httplib::Client cli) {
  if (!cli.is_valid()) return "invalid";
  cli.set_connection_timeout(2, 0);
  auto r = cli.Get("/");
  return r ? r->body : "";
}

TEST(MakeClient, ReachesWhatTheLibrarysOwnParseReaches) {
  EchoHost host;
  const std::string port = std::to_string(host.port());
  const std::string origins[] = {
      "http://127.0.0.1:" + port,
      "http://localhost:" + port,
      "http://127.0.0.1",                      // port 80: nothing listens there in the tests
      "http://127.0.0.1:" + port + "0000000",  // too long for a port: the library's answer
      "http://[::1]:" + port,                  // our host listens on IPv4 only
  };
  for (const auto& origin : origins) {
    std::string ours, theirs;
    bool ourThrow = false, theirThrow = false;
    try {
      ours = HostSent(engine::http::MakeClient(origin));
    } catch (const std::exception&) {
      ourThrow = true;
    }
    try {
      theirs = HostSent(httplib::Client(origin));
    } catch (const std::exception&) {
      theirThrow = true;
    }
    EXPECT_EQ(ours, theirs) << origin;
    EXPECT_EQ(ourThrow, theirThrow) << origin;
  }
  EXPECT_EQ(HostSent(engine::http::MakeClient("http://127.0.0.1:" + port)), "127.0.0.1:" + port);
}

}  // namespace
