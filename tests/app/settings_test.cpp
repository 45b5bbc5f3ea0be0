// The settings file: every key optional, loopback defaults, one message naming file and key.
#include "app/settings.h"

#include <gtest/gtest.h>

#include "platform/app_settings.h"

namespace ward360::app {
namespace {

TEST(SettingsTest, DefaultsAreOnLoopbackAndEveryKeyIsRead) {
  Settings d;
  EXPECT_EQ(d.probeAddress, "127.0.0.1");
  EXPECT_EQ(d.cloud.endpoint.rfind("http://127.0.0.1:", 0), 0u);
  Settings s = ParseSettings(R"({"content_host": "http://127.0.0.1:8080/content", "probe_address": "10.0.0.1",
      "remote_config": "https://config.example.org/doc.json", "data_dir": "/tmp/w", "site_address": "https://example.org",
      "cloud": {"identity_pool": "eu-west-1:abc", "identity_region": "eu-west-1", "table_region": "eu-central-1",
      "endpoint": "http://127.0.0.1:9000"}})",
                             "s.json");
  EXPECT_EQ(s.contentHost, "http://127.0.0.1:8080/content/") << "a base ends in /";
  EXPECT_EQ(s.probeAddress, "10.0.0.1");
  EXPECT_EQ(s.cloud.tableRegion, "eu-central-1");
  PublishSettings(s);
  EXPECT_EQ(engine::AppSettings::Get("site_address"), "https://example.org");
  EXPECT_EQ(engine::AppSettings::Get("cloud_endpoint"), "http://127.0.0.1:9000");
  engine::AppSettings::Clear();
}

TEST(SettingsTest, RefusesBadFilesNamingTheKey) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"{", "s.json: not valid JSON: parse error at line 1, column 2"},
      {R"({"cloud": {"endpoint": "http://a/"}, "probe_port": 1e400})",
       "s.json: probe_port: a number too large to read (number overflow parsing '1e400')"},
      {R"({"cloud": {"identity_pool": -1e999}})", "s.json: cloud.identity_pool: a number too large to read"},
      {"[]", "s.json: expected a JSON object of settings"},
      {R"({"content_hots": "http://a/"})", "s.json: content_hots: unknown setting"},
      {R"({"content_host": 8080})", "s.json: content_host: expected a string, got number"},
      {R"({"remote_config": "127.0.0.1/doc.json"})",
       "s.json: remote_config: \"127.0.0.1/doc.json\" is not an http:// or https:// address"},
      {R"({"site_address": "http:///x"})", "s.json: site_address: \"http:///x\" has no host"},
      {R"({"probe_address": "127.0.0.1; rm -rf /"})", "s.json: probe_address: expected a host name or IP address"},
      {R"({"cloud": {"secret": "x"}})", "s.json: cloud.secret: unknown setting"},
  };
  for (auto& c : cases) {
    try {
      ParseSettings(c.text, "s.json");
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

}  // namespace
}  // namespace ward360::app
