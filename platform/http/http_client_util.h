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

}  // namespace engine::http
