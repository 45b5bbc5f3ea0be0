// The installed store: one per process, and every write and deletion reaches the trace.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/local_store.h"
#include "tests/platform/local_store/recording_sink.h"
#include "tests/platform/local_store/temp_dir.h"

using namespace engine;

namespace {

// The installed store belongs to the whole process, so each test gets a new memory store and
// removes it afterwards; otherwise keys would leak into the next test.
class InstalledStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { LocalStore::Install(MakeMemoryStore()); }
  void TearDown() override { LocalStore::Install(nullptr); }
};

TEST_F(InstalledStoreTest, WritesAndDeletionsAreTraced) {
  Runtime rt;
  testutil::RecordingSink sink;
  rt.SetTraceSink(&sink);
  auto& s = LocalStore::Get();
  s.SetInt("GUIDESHOWNUM", 2);
  // The expected line shows the inner quotes unescaped, because RecordingSink copies strings as
  // they are.
  s.SetString("USERNAME", "Ana \"A\"");
  s.DeleteKey("GUIDESHOWNUM");
  s.DeleteKey("absent");  // nothing was deleted, nothing to report
  s.SetInt("a", 1);
  // Reports one deletion for each key still present, USERNAME and a. GUIDESHOWNUM is already gone
  // and gets no second line.
  s.DeleteAll();
  EXPECT_EQ(sink.lines, (std::vector<std::string>{
                            R"({"ev":"store","key":"GUIDESHOWNUM","value":2})",
                            R"({"ev":"store","key":"USERNAME","value":"Ana "A""})",
                            R"({"ev":"store","key":"GUIDESHOWNUM","deleted":true})",
                            R"({"ev":"store","key":"a","value":1})",
                            R"({"ev":"store","key":"USERNAME","deleted":true})",
                            R"({"ev":"store","key":"a","deleted":true})",
                        }));
  EXPECT_FALSE(s.HasKey("USERNAME"));
}

TEST_F(InstalledStoreTest, WorksWithoutARuntime) {
  // Guards the premise: a Runtime left alive elsewhere would make this test prove nothing.
  ASSERT_FALSE(Runtime::Exists());
  LocalStore::Get().SetInt("x", 1);
  EXPECT_EQ(LocalStore::Get().GetInt("x"), 1);
}

TEST_F(InstalledStoreTest, OneConnectionPerFileAndInstallClosesThePreviousStore) {
  testutil::TempDir dir;
  std::string path = dir / "store.sqlite3";
  LocalStore::Install(OpenSqliteStore(path));
  LocalStore::Get().SetInt("kept", 5);
  // The first store is still installed, so its connection is open and this second open must throw.
  try {
    OpenSqliteStore(path);
    FAIL() << "a second connection to the same file was made";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("already open in this process"), std::string::npos) << e.what();
  }
  // Uninstalling destroys the store and releases the file; without it the open below would be
  // refused as well.
  LocalStore::Install(nullptr);
  EXPECT_FALSE(LocalStore::Installed());
  LocalStore::Install(OpenSqliteStore(path));  // closed by the uninstall, so it opens again
  EXPECT_EQ(LocalStore::Get().GetInt("kept"), 5);
}

}  // namespace
