#pragma once
// What the platform's HTTP clients share: splitting an address for the client library and
// saying in words why a request failed.
#include <httplib.h>

#include <string>

namespace engine::http {

// "http://host:port/path?query" into "http://host:port" and "/path?query"; false with a message
// for an address that is not http(s) or names no host.
bool SplitAddress(const std::string& address, std::string& origin, std::string& path, std::string& error);
std::string Describe(httplib::Error e);
// A client for an origin of SplitAddress. Plain http origins are split here: the library's own
// parse of "scheme://host:port" builds a regular expression, which costs a fifth of a
// millisecond at the first request of a run.
httplib::Client MakeClient(const std::string& origin);

}  // namespace engine::http
