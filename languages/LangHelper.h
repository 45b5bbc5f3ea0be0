#pragma once
// Maps between the device's system languages, the names under which a language can be picked
// and language numbers (0 English, 1 Spanish, 2 Chinese), and remembers the picked name.
#include <optional>
#include <string>
#include <string_view>

#include "platform/device.h"

class LangHelper {
 public:
  LangHelper() = delete;

  // The name saved last in this run of the process; empty until the first save.
  static std::optional<std::string> curSelectedLanguage;

  static std::string GetstringFromsystemLanguage(engine::SystemLanguage systemLanguage);
  static std::string GetLocaleLanguage();
  static void SaveLanguage(std::string_view lang);
  static std::optional<std::string> GetCurSelectedLanguage();
  static std::string GetSavedLanguage();
  static int GetSavedLanguageNumber();
  // The language number the open scene's interface is in ("deviceLang", published when the scene
  // opened; the saved language until one has): captions may follow another.
  static int InterfaceLanguageNumber();
  // The number a language name stands for; names outside the table count as Spanish.
  static int LanguageNumberOf(std::string_view name);
};
