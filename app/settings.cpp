/*
 * Reads a JSON settings file into a Settings and publishes such a struct as flat keys for
 * components. LoadSettings passes the file's text to ParseSettings, which checks each key and
 * leaves absent ones at the struct's defaults. The first setting that does not pass ends the parse
 * through Fail, whose message starts with the file name. PublishSettings copies what it is given
 * without checking it again.
 */
#include "app/settings.h"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "app/paths.h"
#include "platform/app_settings.h"

namespace ward360::app {

namespace {

[[noreturn]] void Fail(const std::string& file, const std::string& what) {
  throw std::runtime_error(file + ": " + what);
}

std::string StringAt(const nlohmann::json& v, const std::string& file, const std::string& key) {
  if (!v.is_string()) Fail(file, key + ": expected a string, got " + std::string(v.type_name()));
  return v.get<std::string>();
}

std::string AddressAt(const nlohmann::json& v, const std::string& file, const std::string& key) {
  std::string a = StringAt(v, file, key);
  if (auto e = CheckAddress(a); !e.empty()) Fail(file, key + ": " + e);
  return a;
}

// The library's message without its "[json.exception.parse_error.101] " prefix.
std::string Readable(const nlohmann::json::exception& e) {
  std::string m = e.what();
  // Cut only when the text opens with "[json.", so a message of another shape passes unchanged;
  // the 2 takes the bracket and the blank after it.
  if (auto p = m.find("] "); m.rfind("[json.", 0) == 0 && p != std::string::npos) m.erase(0, p + 2);
  return m;
}

}  // namespace

std::string CheckAddress(const std::string& address) {
  auto scheme = address.find("://");
  if (scheme == std::string::npos ||
      (address.compare(0, scheme, "http") != 0 && address.compare(0, scheme, "https") != 0))
    return "\"" + address + "\" is not an http:// or https:// address";
  if (address.size() == scheme + 3 || address[scheme + 3] == '/') return "\"" + address + "\" has no host";
  return {};
}

// An address that already ends in "/" comes back as it was; an empty one becomes "/".
std::string AsBase(std::string address) {
  if (address.empty() || address.back() != '/') address += '/';
  return address;
}

Settings ParseSettings(const std::string& text, const std::string& file) {
  nlohmann::json doc;
  // The keys leading to where the reader is, so that a number too large names its setting.
  std::vector<std::string> keys;
  auto track = [&keys](int depth, nlohmann::json::parse_event_t ev, nlohmann::json& parsed) {
    if (ev == nlohmann::json::parse_event_t::key && depth > 0) {
      // A key of the outermost object has depth 1. In {"cloud": {"endpoint": 1e999}} the list
      // grows to cloud, endpoint, and the message names cloud.endpoint. The next outer key shrinks
      // it to one entry again, so no stale inner key remains.
      keys.resize(static_cast<size_t>(depth));
      keys.back() = parsed.get<std::string>();
    }
    return true;
  };
  try {
    doc = nlohmann::json::parse(text, track);
  } catch (const nlohmann::json::out_of_range& e) {
    // This handler has to stand first: out_of_range derives from nlohmann::json::exception, and
    // the general handler would take it and lose the setting's name.
    std::string at;
    for (auto& k : keys) at += (at.empty() ? "" : ".") + k;
    Fail(file, (at.empty() ? "" : at + ": ") + "a number too large to read (" + Readable(e) + ")");
  } catch (const nlohmann::json::exception& e) {
    Fail(file, "not valid JSON: " + Readable(e));
  }
  if (!doc.is_object()) Fail(file, "expected a JSON object of settings");
  Settings s;
  for (auto& [k, v] : doc.items()) {
    if (k == "content_host")
      s.contentHost = AsBase(AddressAt(v, file, k));
    else if (k == "probe_address") {
      s.probeAddress = StringAt(v, file, k);
      // A host name or an IP address, nothing a command line or a URL could read more into.
      if (s.probeAddress.empty() || s.probeAddress[0] == '-' ||
          s.probeAddress.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:") !=
              std::string::npos)
        Fail(file, k + ": expected a host name or IP address, got \"" + s.probeAddress + "\"");
    } else if (k == "probe_port") {
      // The type is tested before the value is read, so "8080" and 8080.0 are refused without a
      // conversion. 0 is refused too, although it is the default: leaving the key out gives that.
      // The range also makes the narrower get<int> exact.
      if (!v.is_number_integer() || v.get<int64_t>() < 1 || v.get<int64_t>() > 65535)
        Fail(file, k + ": expected a port number from 1 to 65535, got " + v.dump());
      s.probePort = v.get<int>();
    } else if (k == "remote_config")
      s.remoteConfig = AddressAt(v, file, k);
    else if (k == "data_dir") {
      s.dataDir = StringAt(v, file, k);
      if (s.dataDir.empty()) Fail(file, k + ": must not be empty");
    } else if (k == "site_address") {
      s.siteAddress = AddressAt(v, file, k);
    } else if (k == "cloud") {
      if (!v.is_object()) Fail(file, "cloud: expected an object, got " + std::string(v.type_name()));
      // The pool and the regions may be empty strings, as only their type is checked; endpoint has
      // to pass CheckAddress.
      for (auto& [ck, cv] : v.items()) {
        if (ck == "identity_pool")
          s.cloud.identityPool = StringAt(cv, file, "cloud." + ck);
        else if (ck == "identity_region")
          s.cloud.identityRegion = StringAt(cv, file, "cloud." + ck);
        else if (ck == "table_region")
          s.cloud.tableRegion = StringAt(cv, file, "cloud." + ck);
        else if (ck == "endpoint")
          s.cloud.endpoint = AddressAt(cv, file, "cloud." + ck);
        else
          Fail(file,
               "cloud." + ck + ": unknown setting (known: identity_pool, identity_region, table_region, endpoint)");
      }
    } else {
      Fail(file,
           k + ": unknown setting (known: content_host, probe_address, probe_port, remote_config, data_dir, site_address, cloud)");
    }
  }
  return s;
}

Settings LoadSettings(const std::string& path) { return ParseSettings(ReadFile(path), path); }

void PublishSettings(const Settings& s) {
  using engine::AppSettings::Set;
  Set("content_host", s.contentHost);
  Set("probe_address", s.probeAddress);
  Set("remote_config", s.remoteConfig);
  Set("data_dir", s.dataDir);
  // Left unset when empty, so that a component can tell it was not given and use its own default.
  // The other keys here are published even when empty.
  if (!s.siteAddress.empty()) Set("site_address", s.siteAddress);
  Set("cloud_identity_pool", s.cloud.identityPool);
  Set("cloud_identity_region", s.cloud.identityRegion);
  Set("cloud_table_region", s.cloud.tableRegion);
  Set("cloud_endpoint", s.cloud.endpoint);
}

}  // namespace ward360::app
