// The language screen on the road of a first-time user: the ward360 executable packs a small
// content, serves it from its embedded host on loopback and plays two launches on one data folder.
#include <filesystem>

#include "tests/support/exe_fixture.h"

namespace {

namespace fs = std::filesystem;

class LanguageRoad : public ExeFixture {
 protected:
  void SetUp() override {
    ExeFixture::SetUp();
    fs::create_directories(dir_ / "src/scenes");
    Write("src/manifest.json", R"({"groups": [{"name": "catalogviewer", "labels": ["main"],
       "files": [{"file": "scenes/CatalogViewer.scene.json", "address": "CatalogViewer"}]}]})");
    Write("src/scenes/CatalogViewer.scene.json", R"({"scene": "CatalogViewer", "objects": [{"name": "Canvas",
       "components": [{"type": "Canvas"}], "children": [{"name": "Title", "components": [{"type": "Text", "fields": {"text": "Catalog"}}]}]}]})");
    PackHost();
  }
  int Play(const std::string& script) { return PlayScript(script); }
};

TEST_F(LanguageRoad, ASpanishDeviceUserPicksChineseWithCaptionsAndTheNextLaunchSpeaksChinese) {
  // First launch: a new user on a Spanish device goes through consent and the form in English
  // (no interface language yet), then the download, then the language screen in Spanish names.
  ASSERT_EQ(Play(R"({"setup": {"system_language": "Spanish", "remote_config": {"android_version": "1.0"}}}
{"until": {"active": "/Canvas/Consent"}, "timeout": 20}
{"expect": {"active": "/Canvas/Consent/Text_EN"}}
{"tap": "/Canvas/Consent/AgreeToggle"}
{"tap": "/Canvas/Consent/AcceptButton"}
{"until": {"active": "/Canvas/Registro"}, "timeout": 1}
{"expect": {"text": "/Canvas/Registro/Title", "equals": "Your profile"}}
{"type": "/Canvas/Registro/ScrollView/Viewport/Content/CenterGroup/Nombre/Input", "text": "Lucía"}
{"type": "/Canvas/Registro/ScrollView/Viewport/Content/CenterGroup/Apellido/Input", "text": "Pérez"}
{"type": "/Canvas/Registro/ScrollView/Viewport/Content/CenterGroup/Correo electronico/Input", "text": "lucia@example.org"}
{"type": "/Canvas/Registro/ScrollView/Viewport/Content/CenterGroup/Pais de residencia/Input", "text": "Spain"}
{"type": "/Canvas/Registro/ScrollView/Viewport/Content/CenterGroup/Especialidad profesional/Input", "text": "Doctor"}
{"tap": "/Canvas/Registro/AcceptButton"}
{"until": {"active": "/Canvas/SizeWarning"}, "timeout": 40}
{"tap": "/Canvas/SizeWarning/DownloadButton"}
{"until": {"active": "/Canvas/LanguageSelection"}, "timeout": 30}
{"wait": 0.5}
{"expect": {"prop": "/Canvas/LanguageSelection/LanguageDropdown", "name": "options", "equals": ["Inglés", "Español", "Chino"]}}
{"expect": {"prop": "/CanvasLand/LanguageSelection/LanguageDropdown", "name": "options", "equals": ["Inglés", "Español", "Chino"]}}
{"expect": {"text": "/Canvas/LanguageSelection/LanguageDropdown/Label", "equals": "Español"}}
{"expect": {"prop": "/Canvas/LanguageSelection/CaptionsToggle", "name": "on", "equals": false}}
{"choose": "/Canvas/LanguageSelection/LanguageDropdown", "index": 2}
{"toggle": "/Canvas/LanguageSelection/CaptionsToggle", "on": true}
{"expect": {"prop": "/CanvasLand/LanguageSelection/LanguageDropdown", "name": "value", "equals": 2}}
{"expect": {"prop": "/CanvasLand/LanguageSelection/CaptionsToggle", "name": "on", "equals": true}}
{"tap": "/Canvas/LanguageSelection/SelectButton"}
{"until": {"scene": "CatalogViewer"}, "timeout": 10}
{"expect": {"text": "/Canvas/Title", "equals": "Catalog"}}
{"expect": {"store": "SAVEDLANGUAGE", "equals": "Chino"}}
{"expect": {"store": "DEVICELOCALE", "equals": 2}}
{"expect": {"store": "IS_SUBTITLE_ON", "equals": 1}}
)"),
            0)
      << Err();

  // Next launch: a known user; the main scene's texts are in Chinese as each is shown, and the
  // language screen
  // opens in Chinese names with the captions preset.
  ASSERT_EQ(Play(R"({"setup": {"system_language": "Spanish", "remote_config": {"android_version": "1.0"}}}
{"expect": {"store": "DEVICELOCALE", "equals": 2}}
{"expect": {"store": "IS_SUBTITLE_ON", "equals": 1}}
{"wait": 0.2}
{"expect": {"text": "/Canvas/Splash/Subtitle", "equals": "虚拟现实临床培训"}}
{"until": {"text": "/Canvas/CheckingUpdate/Message", "equals": "正在检查更新…"}, "timeout": 30}
{"until": {"active": "/Canvas/LanguageSelection"}, "timeout": 30}
{"wait": 0.5}
{"expect": {"text": "/Canvas/LanguageSelection/Title", "equals": "选择您的语言"}}
{"expect": {"prop": "/Canvas/LanguageSelection/LanguageDropdown", "name": "options", "equals": ["英语", "西班牙文", "中文"]}}
{"expect": {"text": "/CanvasLand/LanguageSelection/LanguageDropdown/Label", "equals": "中文"}}
{"expect": {"prop": "/CanvasLand/LanguageSelection/CaptionsToggle", "name": "on", "equals": true}}
)"),
            0)
      << Err();
}

}  // namespace
