/*
 * Prepares requests for the httplib client and words its errors. SplitAddress cuts a full address
 * into the origin, which MakeClient turns into a client, and the path to ask that client for.
 * MakeClient takes apart only plain http origins of a simple shape and hands the rest to the
 * library whole.
 */
#include "platform/http/http_client_util.h"

#include <algorithm>
#include <string_view>

namespace engine::http {

namespace {
std::string Quoted(const std::string& s) { return "\"" + s + "\""; }
}  // namespace

bool SplitAddress(const std::string& address, std::string& origin, std::string& path, std::string& error) {
  auto scheme = address.find("://");
  std::string s = scheme == std::string::npos ? "" : address.substr(0, scheme);
  if (s != "http" && s != "https") {
    error = "the address " + Quoted(address) + " does not start with http:// or https://";
    return false;
  }
  auto slash = address.find('/', scheme + 3);
  origin = address.substr(0, slash);
  path = slash == std::string::npos ? "/" : address.substr(slash);
  if (origin.size() <= scheme + 3) {
    error = "the address " + Quoted(address) + " names no host";
    return false;
  }
  return true;
}

httplib::Client MakeClient(const std::string& origin) {
  constexpr std::string_view kHttp = "http://";
  if (origin.compare(0, kHttp.size(), kHttp) == 0) {
    std::string host = origin.substr(kHttp.size());
    int port = 80;
    bool bracketed = !host.empty() && host[0] == '[';
    auto colon = bracketed ? host.find("]:") : host.rfind(':');
    // Without brackets only a lone colon marks a port. For "[::1]:8080" the match is at 4, the
    // digits start at 6, and erasing from 5 leaves "[::1]".
    if (colon != std::string::npos && (bracketed || host.find(':') == colon)) {
      std::string digits = host.substr(colon + (bracketed ? 2 : 1));
      host.erase(colon + (bracketed ? 1 : 0));
      // At most five digits also keeps std::stoi below from overflowing; the range check up to
      // 65535 comes later.
      bool number = !digits.empty() && digits.size() <= 5 &&
                    std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
      if (!number) return httplib::Client(origin);  // the library says what is wrong with it
      port = std::stoi(digits);
    }
    if (bracketed) {
      // The library takes digits and colons between brackets; the rest is its to judge.
      if (host.size() < 3 || host.back() != ']' || host.find_first_not_of("0123456789:", 1) != host.size() - 1)
        return httplib::Client(origin);
      // The brackets belong to the address syntax, so the client gets the bare "::1".
      host = host.substr(1, host.size() - 2);
    }
    if (!host.empty() && host.find_first_of("/?#@ ") == std::string::npos && port > 0 && port <= 65535)
      return httplib::Client(host, port);
  }
  return httplib::Client(origin);
}

std::string Describe(httplib::Error e) {
  switch (e) {
    case httplib::Error::Connection: return "cannot connect";
    case httplib::Error::ConnectionTimeout: return "the connection timed out";
    case httplib::Error::Read: return "the connection broke or went silent while reading the answer";
    case httplib::Error::Write: return "the request could not be sent";
    case httplib::Error::Canceled: return "the request was cancelled";
    case httplib::Error::SSLConnection: return "the secure connection failed";
    case httplib::Error::SSLServerVerification: return "the server's certificate was not accepted";
    default: return "the request failed (" + httplib::to_string(e) + ")";
  }
}

}  // namespace engine::http
