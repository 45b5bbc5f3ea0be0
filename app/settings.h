#pragma once
// The settings file: what a deployment changes (addresses of the services, the data folder).
// Every default works on this machine and every address defaults to loopback.
//
//   {"content_host": "http://127.0.0.1:8080/content/",
//    "probe_address": "127.0.0.1",
//    "probe_port": 8080,
//    "remote_config": "http://127.0.0.1:8080/remote_config.json",
//    "data_dir": "/var/lib/ward360",
//    "site_address": "https://www.example.org",
//    "cloud": {"identity_pool": "...", "identity_region": "...", "table_region": "...",
//              "endpoint": "http://127.0.0.1:8000"}}
#include <string>

namespace ward360::app {

// The file the embedded content host serves beside the content.
inline constexpr const char* kRemoteConfigFile = "remote_config.json";

// The cloud table service: the identity pool and its region, the tables' region, and the address
// requests go to (a local table service by default).
struct CloudSettings {
  std::string identityPool;
  std::string identityRegion;
  std::string tableRegion;
  std::string endpoint = "http://127.0.0.1:8000";
};

struct Settings {
  std::string contentHost;  // base address ending in "/"; empty: the embedded host
  std::string probeAddress = "127.0.0.1";
  int probePort = 0;  // of the TCP probe where ICMP is not allowed; 0: the content host's port
  std::string remoteConfig;  // address of the document; empty: beside the content
  std::string dataDir;       // empty: the XDG data home
  std::string siteAddress;   // the maker's web site (consent pages); empty: the component's default
  CloudSettings cloud;
};

// Publishes the settings a run uses to engine::AppSettings, where components read them:
// content_host, probe_address, remote_config, data_dir, site_address (when set),
// cloud_identity_pool, cloud_identity_region, cloud_table_region, cloud_endpoint.
void PublishSettings(const Settings& effective);

// Reads and checks a settings file; throws std::runtime_error naming the file and the key.
Settings LoadSettings(const std::string& path);
// The same from text (file is only for messages).
Settings ParseSettings(const std::string& text, const std::string& file);
// "http://" or "https://" followed by a host; "" when fine, else why not.
std::string CheckAddress(const std::string& address);
// The address with a trailing "/" (a base that paths are appended to).
std::string AsBase(std::string address);

}  // namespace ward360::app
