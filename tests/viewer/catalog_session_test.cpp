// The demo's catalog viewer as a user meets it: the ward360 executable plays session scripts on
// the packed demo content, served by the embedded host at 2 MB/s so that a download shows its
// progress.
#include "tests/support/exe_fixture.h"

namespace {

class CatalogSession : public ExeFixture {
 protected:
  int Play(const char* script) {
    std::string path = std::string(WARD360_SOURCE_DIR "/tests/viewer/sessions/") + script;
    return Ward360("run --headless --open-scene CatalogViewer --host-rate 2 --script '" + path + "' --data '" +
                   (dir_ / "data").string() + "' --content '" WARD360_DEMO_CONTENT "'");
  }
};

TEST_F(CatalogSession, SizesTipsDownloadDeleteSettingsPlayAndBack) { EXPECT_EQ(Play("catalog.jsonl"), 0) << Err(); }

TEST_F(CatalogSession, LandscapeRightEntersVRTurnedAndTheViewerButtonRecentres) {
  EXPECT_EQ(Play("vr.jsonl"), 0) << Err();
}

TEST_F(CatalogSession, ReturnInVREntersVRInTheFirstFrame) { EXPECT_EQ(Play("vr-return.jsonl"), 0) << Err(); }

}  // namespace
