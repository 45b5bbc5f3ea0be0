// The content packer: packages, catalog and hash from a content folder; refusals of bad input.
#include "app/packer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "app/commands.h"
#include "platform/asset_delivery.h"
#include "platform/asset_delivery/package_format.h"
#include "tests/platform/asset_delivery/tiny_content.h"
#include "tests/platform/local_store/temp_dir.h"

using namespace ward360::app;
namespace fs = std::filesystem;

namespace {

// A scene link loaded later (not resolved when the scene loads).
class PackerTestLink : public engine::Component {
 public:
  // The tests use this field to show that the packer checks the target of such a link but does not
  // make the target's package a dependency of the scene.
  engine::AssetReference target;
  static void Bind(engine::ClassBuilder<PackerTestLink>& c) { c.Field("target", &PackerTestLink::target); }
};
// Registers the type under the name that the test scenes write as "type"; without it the packer
// would refuse those scenes for an unknown component.
ENGINE_REGISTER_COMPONENT(PackerTestLink, "PackerTestLink")

class PackerTest : public ::testing::Test {
 protected:
  // Every test starts from the same small valid content folder and changes only what it is about.
  void SetUp() override { content.Write(src); }

  // Packs src into out as they are at the time of the call, so a test may change either of them
  // first. The progress lines are kept if a vector is passed and dropped otherwise.
  PackResult Pack(std::vector<std::string>* lines = nullptr, std::string ffprobe = "") {
    PackOptions o;
    o.source = src.string();
    o.output = out.string();
    o.ffprobe = std::move(ffprobe);
    return PackContent(o, [lines](const std::string& l) {
      if (lines) lines->push_back(l);
    });
  }
  // The message of a refused pack ("" when it packed).
  std::string Refusal() {
    // Only engine::Error counts as a refusal. Any other exception passes through and fails the
    // test.
    try {
      Pack();
    } catch (const engine::Error& e) {
      return e.what();
    }
    return "";
  }

  // Declared before src and out, which are built from its path; members are initialised in the
  // order of declaration.
  testutil::TempDir dir;
  fs::path src = dir.path() / "src", out = dir.path() / "out";
  testutil::TinyContent content;
};

// Packs the sample content once and follows the result from the outside in: the file names, the
// hash file, the catalog's keys and dependencies, then the index inside each package, and last the
// progress lines.
TEST_F(PackerTest, WritesPackagesCatalogAndHash) {
  std::vector<std::string> lines;
  auto r = Pack(&lines);

  ASSERT_EQ(r.packages.size(), 2u);
  // <group>_assets_all_<32 hex digits>.bundle
  auto wellNamed = [](const std::string& p) {
    for (std::string group : {"main", "extra"}) {
      std::string prefix = group + "_assets_all_";
      // The length is checked first, so the substr calls stay in range. For "main" the prefix is
      // 16 characters, and with 32 digits and the 7 of ".bundle" the name has 55.
      if (p.rfind(prefix, 0) != 0 || p.size() != prefix.size() + 32 + 7 || p.substr(p.size() - 7) != ".bundle")
        continue;
      std::string hex = p.substr(prefix.size(), 32);
      if (hex.find_first_not_of("0123456789abcdef") == std::string::npos) return true;
    }
    return false;
  };
  for (auto& p : r.packages) EXPECT_TRUE(wellNamed(p)) << p;
  EXPECT_EQ(r.packages[0].rfind("main_", 0), 0u);
  EXPECT_EQ(r.catalogPath, (out / "01_main_catalog.json").string());
  std::string text = testutil::ReadFile(r.catalogPath);
  // The hash is that of the catalog's exact text and is followed by a line break, so any change to
  // the catalog file, even in spacing, calls for a new hash file.
  EXPECT_EQ(testutil::ReadFile(r.hashPath), engine::Sha256::Of(text) + "\n");

  auto cat = engine::ParseCatalog(text, "catalog");
  // Package file names first, then labels, then addresses.
  std::vector<std::string> keys = {r.packages[0],
                                   r.packages[1],
                                   "main",
                                   "extra",
                                   "scenes/Viewer.scene.json",
                                   "media/intro.mp4",
                                   "captions/intro_en.srt",
                                   "captions/intro_es.srt",
                                   "pics/card.png",
                                   "audio/narration.wav",
                                   "note"};
  EXPECT_EQ(cat.keys, keys);
  for (auto& p : cat.packages) {
    std::string bytes = testutil::ReadFile((out / p.fileName).string());
    EXPECT_EQ(p.size, static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(p.sha256, engine::Sha256::Of(bytes));
    // Counts back 39 characters from the end, 7 for ".bundle" and 32 for the digits. They are the
    // first half of the 64-digit SHA-256, while the catalog keeps the whole of it.
    EXPECT_EQ(p.fileName.substr(p.fileName.size() - 32 - 7, 32), p.sha256.substr(0, 32)) << "the name holds the hash";
  }
  // The scene's image shows a picture of "extra", so the scene and its label need both packages.
  std::vector<std::string> both = {r.packages[0], r.packages[1]};
  EXPECT_EQ(cat.dependencies["scenes/Viewer.scene.json"], both);
  EXPECT_EQ(cat.dependencies["main"], both);
  // Dependencies run one way: "extra" needs nothing from "main", so its label names a single
  // package.
  EXPECT_EQ(cat.dependencies["extra"], std::vector<std::string>{r.packages[1]});
  EXPECT_EQ(cat.dependencies["media/intro.mp4"], std::vector<std::string>{r.packages[0]});
  // The asset is found under "note", the address that the manifest gives it, and not under its
  // path in the folder.
  EXPECT_EQ(cat.assets["note"].type, engine::AssetType::Text);

  // The index: clip facts from the manifest, picture and narration facts from their headers.
  auto mainIndex = engine::ReadPackageIndex((out / r.packages[0]).string());
  auto* clip = mainIndex.Find("media/intro.mp4");
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->type, engine::AssetType::Video);
  EXPECT_EQ(clip->frameCount, 90u);
  EXPECT_EQ(clip->frameRate, 30);
  // Offsets in the index count from the start of the data section, so dataStart is added to get a
  // place in the file. Equal bytes show that the clip is stored as it was, which allows it to be
  // read straight from the package.
  EXPECT_EQ(engine::ReadFileRange((out / r.packages[0]).string(), mainIndex.dataStart + clip->offset, clip->size),
            content.clip);
  auto extraIndex = engine::ReadPackageIndex((out / r.packages[1]).string());
  ASSERT_NE(extraIndex.Find("pics/card.png"), nullptr);
  // The width and height differ, so a reader that mixed them up would be noticed.
  EXPECT_EQ(extraIndex.Find("pics/card.png")->width, 64);
  EXPECT_EQ(extraIndex.Find("pics/card.png")->height, 32);
  ASSERT_NE(extraIndex.Find("audio/narration.wav"), nullptr);
  EXPECT_DOUBLE_EQ(extraIndex.Find("audio/narration.wav")->length, 0.5);

  // A line per file, then a line per file written.
  ASSERT_EQ(lines.size(), 7u + 1 + 3);
  EXPECT_EQ(lines[0], "[1/7] main: scenes/Viewer.scene.json (scene)");
  // The 11 keys are the two package names, the two labels and the seven addresses compared above.
  // Only the start of the line is checked.
  EXPECT_EQ(lines.back().rfind("wrote 01_main_catalog.json and 01_main_catalog.hash (2 packages, 11 keys)", 0), 0u);
}

// Package names come from their content, so packing is repeatable and a changed file gives a new
// name to its own package alone. The scene in "main" uses a picture from "extra", yet "main" keeps
// its name, because the link is recorded in the catalog.
TEST_F(PackerTest, SameContentPacksToSameNamesAndANewVersionOnlyRenamesItsPackage) {
  auto first = Pack();
  auto again = Pack();
  EXPECT_EQ(first.packages, again.packages);
  // Read now, because the next pack writes its hash under the same file name.
  std::string hash = testutil::ReadFile(first.hashPath);

  // The note belongs to the second group, "extra", which is why packages[1] is the one expected to
  // change.
  testutil::WriteTree(src / "texts/note.txt", "version 2");
  auto next = Pack();
  EXPECT_EQ(next.packages[0], first.packages[0]);
  EXPECT_NE(next.packages[1], first.packages[1]);
  EXPECT_NE(testutil::ReadFile(next.hashPath), hash);
  EXPECT_TRUE(fs::exists(out / first.packages[1])) << "an old package stays for devices with the old catalog";
}

// The viewer's row of scene buttons (listed first) and the content scene it opens: two videos
// unless wardObjects says otherwise.
std::function<void(const fs::path&)> RowAndContent(const std::string& numbers,
                                                   const std::string& level = R"({"asset": "scenes/Ward.scene.json"})",
                                                   std::string wardObjects = "") {
  // The parameters are pieces of JSON pasted into the scenes. An empty string selects the default
  // objects, while "[]" is a real value and means a scene with nothing in it.
  if (wardObjects.empty())
    wardObjects = R"([{"name": "V", "components": [{"type": "VideoPlayer"}]}, {"name": "Logic", "components": [
        {"type": "VideoManager", "fields": {"videoPlayers": [{"videoPlayer": {"ref": "/V"}, "endVideo": 1},
                                                             {"videoPlayer": {"ref": "/V"}, "endVideo": 1}]}}]}])";
  // Returns the change instead of making it, so that the refusal table can hold it and apply it
  // later to a fresh folder. The strings are captured by copy, because the parameters are gone by
  // then.
  return [=](const fs::path& s) {
    testutil::WriteTree(s / "manifest.json", R"({"groups": [{"name": "main", "files": ["scenes/Viewer.scene.json",
        "scenes/Ward.scene.json", {"file": "media/intro.mp4", "frameCount": 90, "frameRate": 30}]}]})");
    // Ten entries, the length the component requires of its rows, so that a case fails over its
    // scene numbers and not over a short list.
    const std::string nulls = "[null, null, null, null, null, null, null, null, null, null]";
    testutil::WriteTree(s / "scenes/Viewer.scene.json",
                        R"({"objects": [{"name": "Row", "components": [{"type": "SceneMenuButtonAction", "fields": {
        "sceneNumber": )" + numbers +
                            R"(, "numBtns": )" + nulls + R"(, "lockBtns": )" + nulls + R"(, "scene_content_level": )" +
                            level + "}}]}]}");
    testutil::WriteTree(s / "scenes/Ward.scene.json", R"({"objects": )" + wardObjects + "}");
  };
}

TEST_F(PackerTest, ASceneButtonRowPacksWhenEachEntryIsAVideoOfTheSceneItOpens) {
  // The default content scene lists two videos, so 0 and 1 are the valid numbers and every entry
  // here is one of them. The second pair of parentheses applies the change to src.
  RowAndContent("[0, 1, 1, 1, 1, 1, 1, 1, 1, 1]")(src);
  auto r = Pack();
  EXPECT_EQ(r.packages.size(), 1u);
}

// Each case spoils the valid content in one way and expects a message that leads to the place: the
// file, then the object's path, the component, the field and, for a list, the index.
TEST_F(PackerTest, RefusesBadInputNamingTheFile) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
    std::string message;  // expected part of the message
  };
  // These two helpers replace a whole file and keep the text by value, since the returned function
  // runs after the argument is gone.
  auto manifest = [](const std::string& text) {
    return [text](const fs::path& s) { testutil::WriteTree(s / "manifest.json", text); };
  };
  auto scene = [](const std::string& text) {
    return [text](const fs::path& s) { testutil::WriteTree(s / "scenes/Viewer.scene.json", text); };
  };
  // Messages name files by their full path, which differs from run to run with the temporary
  // folder, so the expected texts are put together here.
  std::string sceneFile = (src / "scenes/Viewer.scene.json").string();
  std::string manifestFile = (src / "manifest.json").string();
  std::string wardFile = (src / "scenes/Ward.scene.json").string();
  // The numbers in the messages can be traced in the input. In "{groups" the letter g is the first
  // wrong character, hence column 2. In the button row the tenth number is 2, which is index 9,
  // and a scene with two videos allows 0 to 1.
  std::vector<Case> cases = {
      {"no manifest", [](const fs::path& s) { fs::remove(s / "manifest.json"); },
       manifestFile + ": the content folder needs a manifest"},
      {"manifest not JSON", manifest("{groups"), manifestFile + ": not valid JSON: parse error at line 1, column 2"},
      {"manifest not an object", manifest("[1]"), manifestFile + ": not a JSON object"},
      {"missing file", manifest(R"({"groups": [{"name": "main", "files": ["media/none.mp4"]}]})"),
       manifestFile + ": groups[0].files[0]: " + (src / "media/none.mp4").string() + " does not exist"},
      {"path out of the folder", manifest(R"({"groups": [{"name": "main", "files": ["../elsewhere.txt"]}]})"),
       "\"../elsewhere.txt\" leaves the content folder"},
      {"absolute path", manifest(R"({"groups": [{"name": "main", "files": ["/etc/hostname"]}]})"),
       "must be a path relative to the content folder"},
      {"bad group name", manifest(R"({"groups": [{"name": "Main Group", "files": ["texts/note.txt"]}]})"),
       "groups[0].name: a group needs a name of lower-case letters"},
      {"address twice", manifest(R"({"groups": [{"name": "main", "files": [{"file": "texts/note.txt", "address": "a"},
          {"file": "captions/intro_en.srt", "address": "a"}]}]})"),
       "the address \"a\" is given twice"},
      {"label that is an address",
       manifest(R"({"groups": [{"name": "main", "labels": ["texts/note.txt"], "files": ["texts/note.txt"]}]})"),
       "\"texts/note.txt\" is both a label and an asset address"},
      {"clip without facts", manifest(R"({"groups": [{"name": "main", "files": ["media/intro.mp4"]}]})"),
       (src / "media/intro.mp4").string() + ": a video needs \"frameCount\" and \"frameRate\""},
      {"scene not JSON", scene("{"), sceneFile + ": not valid JSON"},
      {"unknown component", scene(R"({"objects": [{"name": "A", "components": [{"type": "NoSuchThing"}]}]})"),
       sceneFile + ": /A: unknown component \"NoSuchThing\""},
      {"asset not in the content",
       scene(
           R"({"objects": [{"name": "A", "components": [{"type": "VideoPlayer", "fields": {"clip": {"asset": "media/gone.mp4"}}}]}]})"),
       sceneFile + ": /A: VideoPlayer.clip: no asset \"media/gone.mp4\" in the content"},
      {"asset reference not in the content",
       scene(
           R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "PackerTestLink", "fields": {"target": {"asset": "scenes/Gone.scene.json"}}}]}]}]})"),
       sceneFile + ": /A/B: PackerTestLink.target: no asset \"scenes/Gone.scene.json\" in the content"},
      {"scene-button row shorter than ten",
       scene(R"({"objects": [{"name": "Row", "components": [{"type": "SceneMenuButtonAction", "fields": {
           "sceneNumber": [0, 1, 2, 3, 4, 5, 6, 7, 8, 9], "numBtns": [null, null, null],
           "lockBtns": [null, null, null, null, null, null, null, null, null, null]}}]}]})"),
       sceneFile + ": /Row: SceneMenuButtonAction.numBtns: needs 10 entries, has 3"},
      {"take-home cards without their introduction",
       scene(R"({"objects": [{"name": "Cards", "components": [{"type": "Takehome", "fields": {
           "audioSources": [null, null, null, null, null, null, null, null, null]}}]}]})"),
       sceneFile + ": /Cards: Takehome.audioSources[8]: needs the introduction's audio source"},
      {"consent texts for two of the three languages",
       scene(R"({"objects": [{"name": "Consent", "components": [{"type": "PrivacyPolicy", "fields": {
           "privacygos": [null, null]}}]}]})"),
       sceneFile + ": /Consent: PrivacyPolicy.privacygos: needs 3 entries, has 2"},
      {"score marks for five questions",
       scene(R"({"objects": [{"name": "End", "components": [{"type": "ScoreNew", "fields": {
           "correctAnswerBars": [null, null, null, null, null, null, null],
           "IncorrectAnswerBars": [null, null, null, null, null, null]}}]}]})"),
       sceneFile + ": /End: ScoreNew.IncorrectAnswerBars: needs 7 entries, has 6"},
      {"statistics that read no scan answer",
       scene(R"({"objects": [{"name": "End", "components": [{"type": "ScoreManager", "fields": {
           "maxScanPages": 0}}]}]})"),
       sceneFile + ": /End: ScoreManager.maxScanPages: 0, but the cloud client needs at least one scan answer"},
      {"statistics that never put the user row",
       scene(R"({"objects": [{"name": "End", "components": [{"type": "ScoreManager", "fields": {
           "userRowPuts": -1.0}}]}]})"),
       sceneFile + ": /End: ScoreManager.userRowPuts: -1, but the cloud client needs at least one put"},
      {"a key attribute without a name",
       scene(R"({"objects": [{"name": "End", "components": [{"type": "ScoreManager", "fields": {
           "pkOfusersTb": "email", "pkOftotalsTb": ""}}]}]})"),
       sceneFile + ": /End: ScoreManager.pkOftotalsTb: empty; the key attribute of the country totals table needs a "
                   "name"},
      {"a scene button past the videos of the scene it opens", RowAndContent("[0, 1, 1, 1, 1, 1, 1, 1, 1, 2]"),
       sceneFile + ": /Row: SceneMenuButtonAction.sceneNumber[9]: 2 is not a video of \"scenes/Ward.scene.json\" (" +
           wardFile + ": 0 to 1)"},
      {"a scene button past the videos, its scene named by key alone",
       RowAndContent("[0, 1, 1, 5, 1, 1, 1, 1, 1, 1]", R"("scenes/Ward.scene.json")"),
       sceneFile + ": /Row: SceneMenuButtonAction.sceneNumber[3]: 5 is not a video"},
      {"a scene button that opens a scene without videos",
       RowAndContent("[0, 1, 1, 1, 1, 1, 1, 1, 1, 1]", R"({"asset": "scenes/Ward.scene.json"})", "[]"),
       sceneFile + ": /Row: SceneMenuButtonAction.sceneNumber[0]: 0 is not a video of \"scenes/Ward.scene.json\" (" +
           wardFile + ": none: the scene has no VideoManager)"},
      {"a scene button that opens a clip",
       RowAndContent("[0, 1, 1, 1, 1, 1, 1, 1, 1, 1]", R"({"asset": "media/intro.mp4"})"),
       sceneFile + ": /Row: SceneMenuButtonAction.scene_content_level: \"media/intro.mp4\" is a video, not a scene"},
  };
  for (auto& c : cases) {
    // Both folders are rebuilt for each case, so one change does not carry over into the next and
    // no earlier catalog can be found below.
    fs::remove_all(src);
    fs::remove_all(out);
    content.Write(src);
    // The file that the "../elsewhere.txt" case points to really exists, so the refusal has to be
    // about leaving the folder and not about a missing file.
    testutil::WriteTree(dir.path() / "elsewhere.txt", "outside");
    c.change(src);
    std::string message = Refusal();
    EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    // The catalog is what makes a pack usable, so a refused pack must not leave one behind.
    EXPECT_FALSE(fs::exists(out / "01_main_catalog.json")) << c.what;
  }
}

TEST_F(PackerTest, AnOutputFolderThatCannotBeWrittenIsSaidBeforeAnyFileIsRead) {
  // sysfs refuses new files even to root; a clip without its facts would be refused later.
  if (!fs::is_directory("/sys/kernel")) GTEST_SKIP() << "no /sys/kernel";
  // This manifest has a fault of its own, so the order of the checks shows in the message: a
  // packer that read the files first would complain about the clip.
  testutil::WriteTree(src / "manifest.json", R"({"groups": [{"name": "main", "files": ["media/intro.mp4"]}]})");
  out = "/sys/kernel";
  std::vector<std::string> lines;
  try {
    Pack(&lines);
    ADD_FAILURE() << "packed into " << out;
  } catch (const engine::Error& e) {
    EXPECT_NE(std::string(e.what()).find("/sys/kernel: cannot write in the output folder"), std::string::npos)
        << e.what();
  }
  // The text after << is evaluated only when the check fails, so lines[0] is not touched while the
  // list is empty.
  EXPECT_TRUE(lines.empty()) << lines[0];
}

// The note is in "extra" and the scene in "main". Naming the note through an AssetReference leaves
// the scene with its own package alone, while the picture in the sample scene adds the second one.
TEST_F(PackerTest, AnAssetReferenceToAnotherSceneIsCheckedButNotADependency) {
  testutil::WriteTree(
      src / "scenes/Viewer.scene.json",
      R"({"objects": [{"name": "A", "components": [{"type": "PackerTestLink", "fields": {"target": "note"}}]}]})");
  auto r = Pack();
  auto cat = engine::ParseCatalog(testutil::ReadFile(r.catalogPath), "catalog");
  EXPECT_EQ(cat.dependencies["scenes/Viewer.scene.json"], std::vector<std::string>{r.packages[0]});
}

// Stands a small shell script in for ffprobe, so the test needs no real tool and knows the answer
// in advance.
TEST_F(PackerTest, ClipFactsTheManifestLeavesOutComeFromFfprobe) {
  testutil::WriteTree(src / "manifest.json", R"({"groups": [{"name": "main", "files": ["media/intro.mp4"]}]})");
  std::string fake = (dir.path() / "fake-ffprobe").string();
  // The frame count comes as a string and the rate as a fraction, and both have to be converted:
  // "120" gives 120 frames and "24/1" gives 24 per second.
  testutil::WriteTree(fake,
                      "#!/bin/sh\necho '{\"streams\": [{\"nb_frames\": \"120\", \"avg_frame_rate\": \"24/1\", "
                      "\"width\": 64, \"height\": 32}]}'\n");
  ::chmod(fake.c_str(), 0755);
  auto r = Pack(nullptr, fake);
  auto index = engine::ReadPackageIndex((out / r.packages[0]).string());
  ASSERT_NE(index.Find("media/intro.mp4"), nullptr);
  // The sample manifest gives this clip 90 frames at 30 per second, so 120 and 24 can only have
  // come from the script.
  EXPECT_EQ(index.Find("media/intro.mp4")->frameCount, 120u);
  EXPECT_EQ(index.Find("media/intro.mp4")->frameRate, 24);
  EXPECT_EQ(index.Find("media/intro.mp4")->width, 64);
}

// Runs the command through the argument parser, once on good content and once on a manifest that
// is a list. The good run has to come first, because the folder is not restored afterwards.
TEST_F(PackerTest, PackCommandExitsZeroWhenPackedAndTwoWhenRefused) {
  for (bool good : {true, false}) {
    if (!good) testutil::WriteTree(src / "manifest.json", "[]");
    CLI::App app;
    // Starts at a value that neither run expects, so a command that did not set its exit code
    // would fail the check.
    int exitCode = -1;
    AddPackCommand(app, exitCode);
    std::vector<std::string> args = {(out).string(), src.string(), "pack"};  // CLI11 parses a reversed vector
    // Both streams are captured in both runs: success is reported on standard output, and a
    // refusal on standard error with the command's name in front.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    app.parse(args);
    std::string stdoutText = testing::internal::GetCapturedStdout();
    std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_EQ(exitCode, good ? 0 : 2);
    if (good)
      EXPECT_NE(stdoutText.find("wrote 01_main_catalog.json"), std::string::npos) << stdoutText;
    else
      EXPECT_NE(stderrText.find("ward360 pack: " + (src / "manifest.json").string()), std::string::npos) << stderrText;
  }
}

}  // namespace
