#pragma once
// The engine's system languages, with their names (as scripts and settings spell them) and the
// mapping from a POSIX locale ("zh_TW.UTF-8") that the desktop device uses.
#include <optional>
#include <string_view>

namespace engine {

enum class SystemLanguage {
  Afrikaans,
  Arabic,
  Basque,
  Belarusian,
  Bulgarian,
  Catalan,
  Chinese,
  Czech,
  Danish,
  Dutch,
  English,
  Estonian,
  Faroese,
  Finnish,
  French,
  German,
  Greek,
  Hebrew,
  Hungarian,
  Icelandic,
  Indonesian,
  Italian,
  Japanese,
  Korean,
  Latvian,
  Lithuanian,
  Norwegian,
  Polish,
  Portuguese,
  Romanian,
  Russian,
  SerboCroatian,
  Slovak,
  Slovenian,
  Spanish,
  Swedish,
  Thai,
  Turkish,
  Ukrainian,
  Vietnamese,
  ChineseSimplified,
  ChineseTraditional,
  Hindi,
  Unknown
};

std::string_view SystemLanguageName(SystemLanguage l);
// Exact member name ("ChineseTraditional"); nullopt for anything else.
std::optional<SystemLanguage> ParseSystemLanguage(std::string_view name);
// "fr_FR.UTF-8", "zh_TW", "pt-BR", "C": the language of a locale name; Unknown when unknown.
// Chinese: Taiwan, Hong Kong, Macau and the Hant script are Traditional, other regions
// Simplified, a bare "zh" is Chinese. "C" and "POSIX" are English.
SystemLanguage SystemLanguageFromLocale(std::string_view locale);
// The first set of LC_ALL, LC_MESSAGES and LANG, as the C library decides the messages' language.
SystemLanguage SystemLanguageFromEnvironment();

}  // namespace engine
