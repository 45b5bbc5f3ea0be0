// The ward360 executable as a user or a CI job meets it: subcommands, exit codes, messages on
// stderr, the transcript on stdout and the trace file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// What one run left behind. The code stays -1, which no test expects, unless the command exits
// normally.
struct Result {
  int code = -1;
  std::string out, err;
};

// A file that cannot be opened reads as empty text, so a missing output shows up as a failed
// comparison in the test and not as an exception.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test its own temporary folder, which holds the scenes and scripts it writes, the
// captured output and the data folders of its runs. Nothing carries over between tests, while
// several runs inside one test can share a data folder on purpose.
class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so it needs a writable buffer; dir_ is taken from that
    // buffer only after the call has succeeded.
    std::string tmpl = (fs::temp_directory_path() / "ward360-cmd-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // An existing file of that name is replaced, which the table-driven tests use to write one scene
  // per case. The temporary stream closes at the end of its statement, so the text is on disk
  // before a command reads it.
  fs::path Write(const std::string& name, const std::string& text) {
    fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  // Runs ward360 with the arguments (a shell word list) and an isolated data home.
  Result Ward360(const std::string& args) {
    // The shell splits the arguments, so a test can pass an empty word as '' or let a * expand.
    // Running inside dir_ keeps file names relative, and the expected messages quote them in that
    // form. Both output files are overwritten by the next run, hence the copies in Result.
    Result r;
    std::string cmd = "cd '" + dir_.string() + "' && XDG_DATA_HOME='" + (dir_ / "xdg").string() +
                      "' '" WARD360_EXE "' " + args + " > out.txt 2> err.txt";
    int status = std::system(cmd.c_str());
    // system() returns a wait status, not the exit code: an exit with 2 arrives in encoded form
    // and has to be unpacked before it can be compared.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = Slurp(dir_ / "out.txt");
    r.err = Slurp(dir_ / "err.txt");
    return r;
  }
  fs::path dir_;
};

// Pressing Go has two visible effects, the title's text and the alpha of Splash, so a script can
// check that both bindings ran. The toggle, input field and dropdown give the other user steps a
// target; index 1 of the dropdown is "China".
const char* kScene = R"({"scene": "Ward", "objects": [
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Title", "components": [{"type": "Text", "fields": {"text": "Hello"}}]},
    {"name": "Splash", "components": [{"type": "CanvasGroup"}]},
    {"name": "Go", "components": [{"type": "Image"}, {"type": "Button", "fields": {"onClick": [
      {"target": "/Canvas/Title", "component": "Text", "op": "SetText", "arg": "Clicked"},
      {"target": "/Canvas/Splash", "component": "CanvasGroup", "op": "SetAlpha", "arg": 0.5}]}}]},
    {"name": "Agree", "components": [{"type": "Toggle"}]},
    {"name": "Email", "components": [{"type": "InputField"}]},
    {"name": "Country", "components": [{"type": "Dropdown", "fields": {"options": ["Spain", "China"]}}]}
  ]}]})";

TEST_F(CommandTest, HelpAndBadArgumentsOfTheCommandLine) {
  // Asking for help is a success and goes to stdout, whereas a missing subcommand or an unknown
  // option exits with 2, the code for a command that could not be carried out as written.
  Result help = Ward360("run --help");
  EXPECT_EQ(help.code, 0);
  for (const char* opt :
       {"--headless", "--script", "--trace", "--data", "--content", "--settings", "--speed", "--max-seconds"})
    EXPECT_NE(help.out.find(opt), std::string::npos) << opt;
  EXPECT_EQ(Ward360("").code, 2);
  EXPECT_EQ(Ward360("run --frobnicate").code, 2);
  // Words for what a person got wrong, and the way out.
  struct Case {
    std::string args, message;
  } cases[] = {
      {"bogus", "ward360: unknown command \"bogus\" (the commands: run, lint-scene, serve, results, pack)"},
      {"run --headless --host-rate -1", "--host-rate: expected megabytes per second, 0 (no limit) or more, got -1"},
      {"run --headless --data ''", "--data: expected a folder, got an empty name"},
      {"run --headless --data /sys/kernel",
       "the data folder /sys/kernel cannot be written (Permission denied); choose another with --data DIR"},
  };
  // The messages are matched as parts of stderr, so text around them may change, but the wording a
  // user acts on may not.
  for (auto& c : cases) {
    Result r = Ward360(c.args);
    EXPECT_EQ(r.code, 2) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
  }
  // "max" is the one word accepted as a speed; the message has to name both valid forms and repeat
  // what was typed.
  Result speed = Ward360("run --headless --speed fast");
  EXPECT_EQ(speed.code, 2);
  EXPECT_NE(speed.err.find("--speed: expected \"max\" or a factor above 0, got \"fast\""), std::string::npos)
      << speed.err;
}

TEST_F(CommandTest, AScriptThatRunsToItsEndExitsZeroWithTranscriptAndTrace) {
  Write("ward.scene.json", kScene);
  Write("ok.jsonl",
        "{\"setup\": {\"store\": {\"VISITS\": 2, \"NAME\": \"Ana\"}, \"device\": \"portrait\"}}\n"
        "# the user taps, types and chooses\n"
        "{\"expect\": {\"store\": \"VISITS\", \"equals\": 2}}\n"
        "{\"wait\": 1}\n"
        "{\"tap\": \"/Canvas/Go\"}\n"
        "{\"until\": {\"text\": \"/Canvas/Title\", \"equals\": \"Clicked\"}, \"timeout\": 1}\n"
        "{\"expect\": {\"prop\": \"/Canvas/Splash\", \"name\": \"alpha\", \"equals\": 0.5}}\n"
        "{\"toggle\": \"/Canvas/Agree\", \"on\": true}\n"
        "{\"type\": \"/Canvas/Email\", \"text\": \"ana@example.org\"}\n"
        "{\"choose\": \"/Canvas/Country\", \"index\": 1}\n"
        "{\"expect\": {\"all\": [{\"text\": \"/Canvas/Country\", \"equals\": \"China\"}, {\"prop\": \"/Canvas/Agree\", "
        "\"name\": \"on\", \"equals\": true}]}}\n"
        "{\"call\": \"Text.SetText\", \"arg\": \"Bye\"}\n"
        "{\"quit\": true}\n"
        "{\"wait\": 100}\n");
  Result r = Ward360("run --headless --main-scene ward.scene.json --script ok.jsonl --trace trace.jsonl --data data");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Each piece is searched for on its own, so their order is not checked. The ones without a time
  // stamp leave open when they happen. The tap falls at 1.033 because the scene opens at 0.033 and
  // the script then waits 1 s.
  for (const char* line : {"[  0.000] store VISITS = 2\n", "[  0.033] scene opened Ward\n",
                           "[  1.033] > line 5: {\"tap\":\"/Canvas/Go\"}\n",
                           "[  1.033] text /Canvas/Title \"Clicked\"\n", "text /Canvas/Title \"Bye\"\n",
                           "application quit\n", "the application quit; script lines from 14 on were not run\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  EXPECT_TRUE(fs::exists(dir_ / "data" / "store.sqlite3"));

  std::ifstream trace(dir_ / "trace.jsonl");
  std::vector<nlohmann::json> lines;
  // A line that is not valid JSON makes parse throw, which fails the test, so the trace must hold
  // one complete object per line.
  for (std::string l; std::getline(trace, l);) lines.push_back(nlohmann::json::parse(l));
  ASSERT_FALSE(lines.empty());
  bool sawStep = false, sawText = false, sawQuit = false;
  for (auto& j : lines) {
    ASSERT_TRUE(j.contains("t") && j.contains("frame") && j.contains("ev")) << j;
    // Plain assignment lets the last matching event decide: a second "Clicked" event with another
    // path or time would turn the result false again. The quit event merely has to occur once,
    // hence the |= further down.
    if (j["ev"] == "step" && j["line"] == 5) sawStep = j["step"]["tap"] == "/Canvas/Go";
    // Time and frame have to agree: the expected values fit 30 simulated frames per second, as 31
    // / 30 = 1.033 after rounding. A change of the frame step, or a click that takes effect a
    // frame later, fails here.
    if (j["ev"] == "text" && j["value"] == "Clicked")
      sawText = j["path"] == "/Canvas/Title" && j["t"] == 1.033 && j["frame"] == 31;
    sawQuit |= j["ev"] == "quit";
  }
  EXPECT_TRUE(sawStep && sawText && sawQuit);
  // The transcript is derived from the same events: one line each, and its closing line.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), static_cast<long>(lines.size()) + 1);
  EXPECT_NE(r.out.find("] passed: 11 steps, "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" s simulated, "), std::string::npos) << r.out;
}

// Exit code 1 means that the script was understood but an expectation was not met; code 2 is kept
// for input that cannot be run at all.
TEST_F(CommandTest, AFailingStepExitsOneNamingTheLineAndWhatWasSeen) {
  Write("ward.scene.json", kScene);
  Write("fail.jsonl",
        "{\"wait\": 0.5}\n"
        "{\"expect\": {\"text\": \"/Canvas/Title\", \"equals\": \"Hola\"}}\n"
        "{\"tap\": \"/Canvas/Go\"}\n");
  Result r = Ward360("run --headless --main-scene ward.scene.json --script fail.jsonl --data data");
  EXPECT_EQ(r.code, 1);
  // Compared as a whole, so stderr must hold this one message and nothing more. It gives the file
  // and line, then the expected and the actual text.
  EXPECT_EQ(r.err, "fail.jsonl:2: expected text of /Canvas/Title to equal \"Hola\", saw \"Hello\"\n");
  EXPECT_NE(r.out.find("> line 2"), std::string::npos);
  EXPECT_EQ(r.out.find("> line 3"), std::string::npos);
  EXPECT_NE(r.out.find("] failed at fail.jsonl:2: 2 steps, 0.5 s simulated, "), std::string::npos) << r.out;

  // A button that is not interactable is still an active object, so the condition can't come true
  // and the step has to use up its 2 s. The message then tells the state at the end of the wait.
  Write("until.jsonl",
        "{\"call\": \"Button.SetInteractable\", \"arg\": false}\n{\"until\": {\"inactive\": \"/Canvas/Go\"}, "
        "\"timeout\": 2}\n");
  Result u = Ward360("run --headless --main-scene ward.scene.json --script until.jsonl --data data");
  EXPECT_EQ(u.code, 1);
  EXPECT_EQ(u.err, "until.jsonl:2: waited 2 s for /Canvas/Go to be inactive, saw /Canvas/Go active\n");
}

TEST_F(CommandTest, BadScriptsScenesAndSettingsExitTwoWithOneMessage) {
  Write("ward.scene.json", kScene);
  Write("bad.jsonl", "{\"wait\": 1}\n\n{\"tap\": \"/Canvas/Go\", \"twice\": true}\n");
  Write("bad.scene.json", R"({"scene": "Bad", "objects": [{"name": "Canvas", "children": [{"name": "Title",
    "components": [{"type": "Text", "fields": {"fontSize": "big"}}]}]}]})");
  Write("bad-settings.json", R"({"content_host": "ftp://example.org/"})");
  Write("ok.jsonl", "{\"wait\": 1}\n");
  struct Case {
    std::string args, message;
  } cases[] = {
      {"--main-scene ward.scene.json --script bad.jsonl", "bad.jsonl:3: tap: unknown key \"twice\""},
      {"--main-scene ward.scene.json --script missing.jsonl", "cannot read missing.jsonl"},
      {"--main-scene bad.scene.json --script ok.jsonl",
       "bad.scene.json: /Canvas/Title: Text.fontSize: expected integer, got string"},
      {"--main-scene ward.scene.json --settings bad-settings.json",
       "bad-settings.json: content_host: \"ftp://example.org/\" is not an http:// or https:// address"},
      {"--main-scene ward.scene.json --content ./no-such-folder", "content folder ./no-such-folder is not a folder"},
  };
  // Exactly one line break on stderr means one message per mistake, with no follow-up errors after
  // it.
  for (auto& c : cases) {
    Result r = Ward360("run --headless --data data " + c.args);
    EXPECT_EQ(r.code, 2) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

TEST_F(CommandTest, WithoutAScriptTheShippedMainSceneRunsForMaxSeconds) {
  // No scene, script or data folder is named, so this run covers the defaults: the shipped Main
  // scene, a run bounded by simulated time, and the store under XDG_DATA_HOME, which the fixture
  // points into the test's folder.
  Result r = Ward360("run --headless --max-seconds 2 --trace t.jsonl");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("scene opened Main"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[  2.000] ended: --max-seconds 2 passed, 2.0 s simulated, "), std::string::npos) << r.out;
  // The default data folder lies under the XDG data home.
  EXPECT_TRUE(fs::exists(dir_ / "xdg" / "ward360" / "store.sqlite3"));
  std::string trace = Slurp(dir_ / "t.jsonl");
  EXPECT_NE(trace.find("\"ev\":\"scene\""), std::string::npos);
}

TEST_F(CommandTest, TheStoreInTheDataFolderOutlivesARun) {
  Write("ward.scene.json", kScene);
  // Only the first script has a setup, so the value that the second one expects can come from
  // nowhere but the store left in the shared data folder.
  Write("first.jsonl", "{\"setup\": {\"store\": {\"REGISTRO\": \"2024-01-01 09:00\"}}}\n{\"wait\": 0.1}\n");
  Write("second.jsonl", "{\"expect\": {\"store\": \"REGISTRO\", \"equals\": \"2024-01-01 09:00\"}}\n");
  EXPECT_EQ(Ward360("run --headless --main-scene ward.scene.json --script first.jsonl --data data").code, 0);
  Result r = Ward360("run --headless --main-scene ward.scene.json --script second.jsonl --data data");
  EXPECT_EQ(r.code, 0) << r.err;
}

TEST_F(CommandTest, ASecondRunOnADataFolderInUseIsRefusedAtOnce) {
  Write("ward.scene.json", kScene);
  Write("ok.jsonl", "{\"setup\": {\"store\": {\"A\": 1}}}\n{\"wait\": 0.1}\n");
  // The folder must exist before the lock file can be created in it; no run has made it yet at
  // this point.
  fs::create_directories(dir_ / "data");
  // Another run holds the folder (as a running ward360 does).
  int fd = ::open((dir_ / "data" / ".ward360.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  // LOCK_NB makes a lock that cannot be had fail the test at once instead of blocking it. The lock
  // stays with the open descriptor, so it lasts through the first run and ends when fd is closed.
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  Result r = Ward360("run --headless --main-scene ward.scene.json --script ok.jsonl --data data");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("the data folder data is in use by another ward360 run"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "data" / "store.sqlite3")) << "refused before the store is touched";
  ::close(fd);
  // The same command now succeeds although the lock file is still there: the lock held on it
  // decides, not its existence.
  Result after = Ward360("run --headless --main-scene ward.scene.json --script ok.jsonl --data data");
  EXPECT_EQ(after.code, 0) << after.err;
}

TEST_F(CommandTest, LintSceneChecksEveryFile) {
  Write("good.scene.json", kScene);
  Write("bad.scene.json", R"({"scene": "Bad", "objects": [{"name": "A", "components": [{"type": "Nope"}]}]})");
  // The bad file stands between a good and a missing one to show that checking goes on after an
  // error. The good file is reported on stdout, the problems go to stderr, and one bad file is
  // enough for exit code 2.
  Result both = Ward360("lint-scene good.scene.json bad.scene.json missing.scene.json");
  EXPECT_EQ(both.code, 2);
  EXPECT_EQ(both.out, "good.scene.json: ok\n");
  EXPECT_NE(both.err.find("bad.scene.json: /A: unknown component \"Nope\""), std::string::npos) << both.err;
  EXPECT_NE(both.err.find("cannot read missing.scene.json"), std::string::npos) << both.err;
  // The * stands outside the quotes so that the shell expands it, while the quoted folder may
  // contain spaces. Shipped scenes must pass with an empty stderr, so even a warning in one of
  // them fails this test.
  Result shipped =
      Ward360("lint-scene '" WARD360_SOURCE_DIR "/content/main/Main.scene.json' '" WARD360_SOURCE_DIR
              "/content/demo/ContentEnd.scene.json' '" WARD360_SOURCE_DIR "/content/demo/src/scenes/'*.scene.json");
  EXPECT_EQ(shipped.code, 0) << shipped.err;
  EXPECT_EQ(shipped.err, "");
}

TEST_F(CommandTest, LintSceneRefusesASceneButtonRowThatCannotWork) {
  // numbers: the row's sceneNumber; go: the binding of its button Go.
  auto scene = [](const std::string& numbers, const std::string& go) {
    // The two button lists get ten nulls, the length the row needs, so a refusal can only come
    // from sceneNumber or from the binding under test.
    const std::string nulls = "[null, null, null, null, null, null, null, null, null, null]";
    return R"({"scene": "Row", "objects": [{"name": "Canvas", "children": [{"name": "Row",
      "components": [{"type": "SceneMenuButtonAction", "fields": {"sceneNumber": )" +
           numbers + R"(, "numBtns": )" + nulls + R"(, "lockBtns": )" + nulls + R"(}}],
      "children": [{"name": "Go", "components": [{"type": "Button", "fields": {"onClick": [)" +
           go + "]}}]}]}]}]}";
  };
  // Ten entries allow the arguments 0 to 9: the table accepts 9 and refuses 10 and -1, the nearest
  // values outside.
  const std::string ten = "[0, 1, 2, 3, 4, 5, 6, 7, 8, 9]";
  auto go = [](const std::string& target, const std::string& num) {
    return R"({"target": ")" + target +
           R"(", "component": "SceneMenuButtonAction", "op": "GotospecialScene", "arg": )" + num + "}";
  };
  // The accepted "/Canvas//Row/" with 0.0 shows that empty path segments and a whole number
  // written as a decimal are tolerated. The refusal for "/Canvas/Row/" shows that such a spelling
  // does not bypass the range check either.
  struct Case {
    std::string numbers, go;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {ten, go("/Canvas/Row", "9"), nullptr},
      {ten, go("/Canvas//Row/", "0.0"), nullptr},
      {"[0, 1, 2]", "", "row.scene.json: /Canvas/Row: SceneMenuButtonAction.sceneNumber: needs 10 entries, has 3"},
      {ten, go("/Canvas/Row", "10"),
       "row.scene.json: /Canvas/Row/Go: onClick: SceneMenuButtonAction.GotospecialScene(10) is past the 10 entries of "
       "/Canvas/Row SceneMenuButtonAction.sceneNumber"},
      {ten, go("/Canvas/Row/", "-1"), "/Canvas/Row/Go: onClick: SceneMenuButtonAction.GotospecialScene(-1) is past"},
      {"[0, 1, 2, 3, -4, 5, 6, 7, 8, 9]", "",
       "row.scene.json: /Canvas/Row: SceneMenuButtonAction.sceneNumber[4]: -4 is not a video"},
  };
  // Each round overwrites the same file, which is why the expected messages can name
  // row.scene.json throughout.
  for (auto& c : cases) {
    SCOPED_TRACE(c.numbers + " " + c.go);
    Write("row.scene.json", scene(c.numbers, c.go));
    Result r = Ward360("lint-scene row.scene.json");
    if (!c.error) {
      EXPECT_EQ(r.code, 0) << r.err;
    } else {
      EXPECT_EQ(r.code, 2);
      EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
  }
}

TEST_F(CommandTest, LintSceneRefusesVideoNumbersOutsideTheContentsList) {
  // go: the bindings of a button that starts a video.
  auto scene = [](const std::string& items, int resumeAt, const std::string& go = "") {
    // A video number can enter this scene in three places: endVideo in the list itself, videonum
    // of the quiz object, and the argument of a button binding. All are measured against the
    // length of the one list.
    return R"({"scene": "C", "objects": [{"name": "V", "components": [{"type": "VideoPlayer"}]}, {"name": "Logic", "components": [{"type": "Main_content"}, {"type": "VideoManager",
        "fields": {"videoPlayers": [)" +
           items + R"(]}}]}, {"name": "Quiz", "components": [{"type": "QuizStandIn",
        "fields": {"videonum": )" +
           std::to_string(resumeAt) +
           R"(}}]}, {"name": "Go", "components": [{"type": "Button", "fields": {"onClick": [)" + go + "]}}]}]}";
  };
  auto call = [](const std::string& target, const std::string& component, const std::string& op,
                 const std::string& arg) {
    return R"({"target": ")" + target + R"(", "component": ")" + component + R"(", "op": ")" + op + R"(", "arg": )" +
           arg + "}";
  };
  // Two entries make 0 and 1 the valid numbers. Both point to the same player object, which is
  // accepted, and both name 1 as endVideo, so a case built on this list fails only through its own
  // resume number or binding.
  const std::string two =
      R"({"videoPlayer": {"ref": "/V"}, "endVideo": 1}, {"videoPlayer": {"ref": "/V"}, "endVideo": 1})";
  // In the case with two bindings the first is valid and the second is not, so a check that
  // stopped after the first binding would miss it. The entry without a videoPlayer has a valid
  // endVideo, which leaves the unset reference as the only problem.
  struct Case {
    std::string items;
    int resumeAt;
    const char* error;  // nullptr: accepted
    std::string go = "";
  } cases[] = {
      {two, 1, nullptr},
      {two, 1, nullptr, call("/Logic/", "Main_content", "PlayFromQ", "1.0")},
      {two, 1, "/Go: onClick: Main_content.PlayFromQ(2) is not a video of the list (0 to 1)",
       call("/Logic", "Main_content", "PlayFromQ", "2")},
      {two, 1, "/Go: onClick: VideoManager.UnloadPreviousVideo(-1) is not a video of the list (0 to 1)",
       call("/Logic", "Main_content", "PlayFromQ", "0") + ", " +
           call("/Logic/", "VideoManager", "UnloadPreviousVideo", "-1")},
      {R"({"videoPlayer": {"ref": "/V"}, "endVideo": 2}, {"videoPlayer": {"ref": "/V"}, "endVideo": 1})", 1,
       "/Logic: VideoManager.videoPlayers[0].endVideo: 2 is not a video of the list (0 to 1)"},
      {R"({"videoPlayer": {"ref": "/V"}, "endVideo": -1})", 0, "videoPlayers[0].endVideo: -1 is not a video"},
      {R"({"videoPlayer": {"ref": "/V"}, "endVideo": 0}, {"endVideo": 1})", 0,
       "/Logic: VideoManager.videoPlayers[1].videoPlayer: not set"},
      {two, 2, "/Quiz: QuizStandIn.videonum: 2 is not a video of the list (0 to 1)"},
  };
  // A null error means the scene must be accepted; otherwise the code must be 2 and the message
  // part of stderr, so the shorter texts leave the file name unchecked.
  for (auto& c : cases) {
    SCOPED_TRACE(c.items + c.go);
    Write("c.scene.json", scene(c.items, c.resumeAt, c.go));
    Result r = Ward360("lint-scene c.scene.json");
    if (!c.error) {
      EXPECT_EQ(r.code, 0) << r.err;
    } else {
      EXPECT_EQ(r.code, 2);
      EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
  }
  // These two are linted one at a time, so a failure shows the messages of that scene alone.
  for (const char* shipped : {"WardRound", "Handover"}) {
    Result r =
        Ward360(std::string("lint-scene '" WARD360_SOURCE_DIR "/content/demo/src/scenes/") + shipped + ".scene.json'");
    EXPECT_EQ(r.code, 0) << r.err;
  }
}

TEST_F(CommandTest, LintSceneRefusesTakeHomeCardsWithoutTheirIntroductionAndWarnsOfNarrationsInsideCards) {
  // sources: the audioSources list; the narration N sits inside the card C.
  auto scene = [](const std::string& sources) {
    // N lies at the top level and V inside the card C, so the choice between the two references
    // decides whether a narration sits inside a card.
    return R"({"objects": [{"name": "N", "components": [{"type": "AudioSource"}]},
      {"name": "P", "components": [{"type": "Takehome", "fields": {"cards": [{"ref": "/P/C"}], "audioSources": )" +
           sources +
           R"(}}], "children": [{"name": "C", "children": [{"name": "V", "components": [{"type": "AudioSource"}]}]}]}]})";
  };
  const std::string n = R"({"ref": "/N"})", v = R"({"ref": "/P/C/V"})";
  // Builds a list of nine: the first entry, seven nulls and the last one. Position 8 is the
  // introduction, and the nulls between show that the other narrations may be absent.
  auto nine = [](std::string first, std::string last) {
    std::string s = "[" + first;
    for (int i = 1; i < 8; ++i) s += ", null";
    return s + ", " + last + "]";
  };
  struct Case {
    std::string sources, message;
  } refused[] = {
      {"[" + n + "]", "t.scene.json: /P: Takehome.audioSources: needs 9 entries, has 1"},
      {nine(n, "null"), "t.scene.json: /P: Takehome.audioSources[8]: needs the introduction's audio source"},
  };
  // The list with one entry is refused for its length, the full one for the null at position 8,
  // although its first narration is set.
  for (auto& c : refused) {
    Write("t.scene.json", scene(c.sources));
    Result r = Ward360("lint-scene t.scene.json");
    EXPECT_EQ(r.code, 2) << c.sources;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  Write("t.scene.json", scene(nine(v, n)));
  Result warned = Ward360("lint-scene t.scene.json");
  // A narration inside a card is only a warning: the exit code stays 0 and the text goes to
  // stderr, where a caller that looks at the code alone will not notice it.
  EXPECT_EQ(warned.code, 0) << warned.err;
  EXPECT_NE(warned.err.find("warning: t.scene.json: /P: Takehome.audioSources[0]: /P/C/V is inside the card /P/C"),
            std::string::npos)
      << warned.err;
  // The narration named with empty segments is the same object, inside the same card.
  Write("t.scene.json", scene(nine(R"({"ref": "/P//C/V/"})", n)));
  Result same = Ward360("lint-scene t.scene.json");
  EXPECT_NE(same.err.find("warning: t.scene.json: /P: Takehome.audioSources[0]: /P/C/V is inside the card /P/C"),
            std::string::npos)
      << same.err;
  // With the outside source in both places nothing is left to warn about. The empty stderr also
  // shows that using one source twice is accepted.
  Write("t.scene.json", scene(nine(n, n)));
  Result clean = Ward360("lint-scene t.scene.json");
  EXPECT_EQ(clean.code, 0) << clean.err;
  EXPECT_EQ(clean.err, "");
}

}  // namespace
