#include "platform/http/http_client_util.h"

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
