// Every example in the README is one of the files of this folder, word for word, and runs here.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "app/device_wiring.h"
#include "app/event_log.h"
#include "app/runner.h"
#include "app/script.h"
#include "app/settings.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/local_store.h"
#include "tests/readme/ShowNext.h"

namespace {

namespace fs = std::filesystem;
const fs::path kSource = WARD360_SOURCE_DIR;

// Binary mode keeps every byte, which the word-for-word comparison relies on. A file that cannot
// be opened gives an empty string, so callers have to check for that themselves.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The README's fenced blocks, in order.
std::vector<std::string> Blocks() {
  std::string readme = Slurp(kSource / "README.md");
  std::vector<std::string> blocks;
  // The tag after the opening fence may only be lower-case letters, or nothing. The lazy group
  // stops at the nearest closing fence and keeps the newline before it, so a block equals a file
  // that ends in a newline.
  std::regex fence("```[a-z]*\n([\\s\\S]*?)```");
  for (std::sregex_iterator it(readme.begin(), readme.end(), fence), end; it != end; ++it) blocks.push_back((*it)[1]);
  return blocks;
}

TEST(Readme, EveryExampleFileIsInTheReadmeAsItIs) {
  auto blocks = Blocks();
  for (const char* name : {"offline-user.jsonl", "settings.json", "Note.scene.json", "note.jsonl", "ShowNext.h",
                           "ShowNext.cpp"}) {
    std::string text = Slurp(kSource / "tests/readme" / name);
    ASSERT_FALSE(text.empty()) << name;
    EXPECT_TRUE(std::find(blocks.begin(), blocks.end(), text) != blocks.end()) << name << " is not a block of the README";
  }
}

TEST(Readme, TheRunCommandsOfTheReadmePass) {
  // Each "build/ward360 run ..." line of a shell block, run from the source folder.
  std::string tmp = (fs::temp_directory_path() / "ward360-readme-XXXXXX").string();
  // mkdtemp creates the folder and replaces the X's in place, so tmp holds its real name from here
  // on.
  ASSERT_NE(mkdtemp(tmp.data()), nullptr);
  int commands = 0;
  for (auto& block : Blocks()) {
    std::istringstream lines(block);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("build/ward360 run ", 0) != 0 || line.find("--script tests/readme/") == std::string::npos) continue;
      ++commands;
      // Only the program name is swapped: "build/ward360 run --headless" becomes the quoted path
      // of the built executable followed by " run --headless". The cd makes the relative script
      // paths of the README resolve.
      std::string cmd = "cd '" + kSource.string() + "' && TMPDIR='" + tmp + "' '" WARD360_EXE "'" +
                        line.substr(std::string("build/ward360").size()) + " > '" + tmp + "/out.txt' 2>&1";
      int status = std::system(cmd.c_str());
      // system() returns a wait status. The exit code in it means something only after a normal
      // exit, so WIFEXITED comes first.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << line << "\n" << Slurp(tmp + "/out.txt");
      EXPECT_NE(Slurp(tmp + "/out.txt").find("] passed: "), std::string::npos);
    }
  }
  // Without this the test would pass on a README whose commands no longer match the filter above.
  EXPECT_GE(commands, 1);
  fs::remove_all(tmp);
}

TEST(Readme, TheSettingsExampleIsValid) {
  auto s = ward360::app::LoadSettings((kSource / "tests/readme/settings.json").string());
  EXPECT_EQ(s.probePort, 8080);
  EXPECT_EQ(s.dataDir, "/var/lib/ward360");
}

TEST(Readme, TheSceneAndComponentExampleRunsItsScript) {
  using namespace ward360::app;
  engine::LocalStore::Install(engine::MakeMemoryStore());
  HeadlessDeviceKit::Install();
  {
    // Declared before the runtime, which keeps a pointer to it as its trace sink, and therefore
    // destroyed after it. The enclosing block ends all three objects before the store and the
    // device kit are taken away.
    EventLog events;
    engine::Runtime rt;
    rt.SetTraceSink(&events);
    rt.SetLogOutput([](std::string_view, bool) {});
    Runner runner{rt, events, Pacing{}};
    auto file = kSource / "tests/readme/Note.scene.json";
    auto h = rt.LoadScene({"Note", file.string(), Slurp(file)});
    // The load's status is read only after one step, and the script needs the scene in place.
    rt.Step();
    ASSERT_EQ(h.Status(), engine::OperationStatus::Succeeded) << h.Error();
    std::string failure;
    EXPECT_TRUE(runner.RunScript(ParseScript(Slurp(kSource / "tests/readme/note.jsonl"), "note.jsonl"), failure))
        << failure;
    // The script has to end the segment exactly once; a second vEnd would make this 2.
    EXPECT_EQ(rt.FindObjectOfType<ShowNext>()->shown, 1);
  }
  engine::LocalStore::Install(nullptr);
  HeadlessDeviceKit::Uninstall();
}

}  // namespace
