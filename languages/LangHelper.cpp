/*
 * Keeps the picked language name in two places, a static for this process and the local store, and
 * turns names into numbers. SaveLanguage writes both, but GetSavedLanguage reads just the store
 * and falls back to the device's language when nothing was saved. The number functions build on
 * that name through LanguageNumberOf, except when a scene has already published "deviceLang".
 */
#include "languages/LangHelper.h"

#include "platform/engine.h"
#include "platform/local_store.h"
#include "store/LocalDB.h"

std::optional<std::string> LangHelper::curSelectedLanguage;

std::string LangHelper::GetstringFromsystemLanguage(engine::SystemLanguage systemLanguage) {
  using engine::SystemLanguage;
  switch (systemLanguage) {
    case SystemLanguage::Chinese:
    case SystemLanguage::ChineseSimplified:
    case SystemLanguage::ChineseTraditional: return "Chinese";
    case SystemLanguage::Spanish: return "Spanish";
    default: return "English";
  }
}

std::string LangHelper::GetLocaleLanguage() {
  auto lang = engine::Application::systemLanguage();
  engine::Debug::Log("Current Local Language" + std::string(engine::SystemLanguageName(lang)));
  return GetstringFromsystemLanguage(lang);
}

void LangHelper::SaveLanguage(std::string_view lang) {
  curSelectedLanguage = std::string(lang);
  engine::LocalStore::Get().SetString(LocalDBKey(LocalDB::SAVEDLANGUAGE), lang);
}

std::optional<std::string> LangHelper::GetCurSelectedLanguage() { return curSelectedLanguage; }

std::string LangHelper::GetSavedLanguage() {
  auto& store = engine::LocalStore::Get();
  auto key = LocalDBKey(LocalDB::SAVEDLANGUAGE);
  if (!store.HasKey(key)) return GetLocaleLanguage();
  return store.GetString(key);
}

int LangHelper::GetSavedLanguageNumber() { return LanguageNumberOf(GetSavedLanguage()); }

int LangHelper::InterfaceLanguageNumber() {
  auto& store = engine::LocalStore::Get();
  if (!store.HasKey("deviceLang")) return GetSavedLanguageNumber();
  const int n = store.GetInt("deviceLang");
  // A stored number outside 0 to 2 is read as English, so 3 or -1 gives 0.
  return n >= 0 && n <= 2 ? n : 0;
}

int LangHelper::LanguageNumberOf(std::string_view s) {
  if (s == "Inglés" || s == "English" || s == "英语") return 0;
  if (s == "Spanish" || s == "Español" || s == "西班牙文") return 1;
  // Any name containing "Chinese" matches, such as "ChineseSimplified"; the other names must match
  // exactly, case included, so "english" falls through to 1.
  if (s.find("Chinese") != std::string_view::npos || s == "Chino") return 2;
  if (s == "中文") return 2;
  return 1;
}
