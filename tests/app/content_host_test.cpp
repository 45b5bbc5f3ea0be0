// The embedded content host serves a folder on loopback, and nothing outside it.
#include "app/content_host.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace ward360::app {
namespace {

namespace fs = std::filesystem;

TEST(ContentHostTest, ServesTheFolderOnALoopbackPortAndNothingOutsideIt) {
  std::string tmpl = (fs::temp_directory_path() / "ward360-host-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  fs::path root = tmpl;
  fs::create_directories(root / "content");
  std::ofstream(root / "content" / "remote_config.json") << R"({"android_version": "1.0"})";
  std::ofstream(root / "secret.txt") << "outside";
  {
    ContentHost host((root / "content").string());
    EXPECT_EQ(host.baseAddress(), "http://127.0.0.1:" + std::to_string(host.port()) + "/");
    httplib::Client client("127.0.0.1", host.port());
    auto ok = client.Get("/remote_config.json");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, R"({"android_version": "1.0"})");
    EXPECT_EQ(ok->get_header_value("Content-Type"), "application/json");
    auto range = client.Get("/remote_config.json", {{"Range", "bytes=2-8"}});
    ASSERT_TRUE(range);
    EXPECT_EQ(range->status, 206);
    EXPECT_EQ(range->body, "android");
    EXPECT_EQ(client.Get("/missing.bundle")->status, 404);
    auto outside = client.Get("/../secret.txt");
    EXPECT_TRUE(!outside || outside->status != 200);
  }
  // An empty host publishes nothing but still answers.
  ContentHost empty("");
  httplib::Client client("127.0.0.1", empty.port());
  EXPECT_EQ(client.Get("/remote_config.json")->status, 404);
  empty.Stop();
  EXPECT_THROW(ContentHost((root / "nothing").string()), std::runtime_error);
  fs::remove_all(root);
}

}  // namespace
}  // namespace ward360::app
