// A demo content in the viewer as a user meets it: the ward360 executable plays a session script
// on the packed demo content, choosing by gaze alone.
#include "tests/support/exe_fixture.h"

namespace {

class ContentVRSession : public ExeFixture {};

TEST_F(ContentVRSession, TheWardRoundsQuizIsAnsweredAndItsMenuOpenedByGaze) {
  std::string script = WARD360_SOURCE_DIR "/tests/viewer/sessions/ward-round-vr.jsonl";
  EXPECT_EQ(Ward360("run --headless --open-scene WardRound --script '" + script + "' --data '" +
                    (dir_ / "data").string() + "' --content '" WARD360_DEMO_CONTENT "'"),
            0)
      << Err();
}

}  // namespace
