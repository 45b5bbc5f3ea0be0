/*
 * Converts between system languages, their names and POSIX locale names. The environment lookup
 * picks one locale string and passes it to SystemLanguageFromLocale, which normalises it, settles
 * the C locale and Chinese itself, and searches a code table for the rest. Names are looked up by
 * position in an array that runs parallel to the SystemLanguage enumeration, so the two must be
 * changed together.
 */
#include "platform/device/system_language.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string>

namespace engine {

namespace {

// Entry i names the enumerator with value i, so the order must match the enumeration. The size
// comes from Unknown being last; a forgotten name would still compile, shifting later names and
// leaving the last one empty.
constexpr std::array<std::string_view, static_cast<size_t>(SystemLanguage::Unknown) + 1> kNames = {
    "Afrikaans",  "Arabic",   "Basque",  "Belarusian",    "Bulgarian",  "Catalan",           "Chinese",
    "Czech",      "Danish",   "Dutch",   "English",       "Estonian",   "Faroese",           "Finnish",
    "French",     "German",   "Greek",   "Hebrew",        "Hungarian",  "Icelandic",         "Indonesian",
    "Italian",    "Japanese", "Korean",  "Latvian",       "Lithuanian", "Norwegian",         "Polish",
    "Portuguese", "Romanian", "Russian", "SerboCroatian", "Slovak",     "Slovenian",         "Spanish",
    "Swedish",    "Thai",     "Turkish", "Ukrainian",     "Vietnamese", "ChineseSimplified", "ChineseTraditional",
    "Hindi",      "Unknown"};

// Several codes may lead to one language, as "he" and "iw" both give Hebrew. "zh" has no entry
// because its territory or script decides the result before the table is searched.
struct Code {
  std::string_view iso;
  SystemLanguage lang;
};
// ISO 639-1 codes (and the few three-letter ones locales use) of the languages above.
constexpr Code kCodes[] = {
    {"af", SystemLanguage::Afrikaans},     {"ar", SystemLanguage::Arabic},        {"eu", SystemLanguage::Basque},
    {"be", SystemLanguage::Belarusian},    {"bg", SystemLanguage::Bulgarian},     {"ca", SystemLanguage::Catalan},
    {"cs", SystemLanguage::Czech},         {"da", SystemLanguage::Danish},        {"nl", SystemLanguage::Dutch},
    {"en", SystemLanguage::English},       {"et", SystemLanguage::Estonian},      {"fo", SystemLanguage::Faroese},
    {"fi", SystemLanguage::Finnish},       {"fr", SystemLanguage::French},        {"de", SystemLanguage::German},
    {"el", SystemLanguage::Greek},         {"he", SystemLanguage::Hebrew},        {"iw", SystemLanguage::Hebrew},
    {"hu", SystemLanguage::Hungarian},     {"is", SystemLanguage::Icelandic},     {"id", SystemLanguage::Indonesian},
    {"in", SystemLanguage::Indonesian},    {"it", SystemLanguage::Italian},       {"ja", SystemLanguage::Japanese},
    {"ko", SystemLanguage::Korean},        {"lv", SystemLanguage::Latvian},       {"lt", SystemLanguage::Lithuanian},
    {"no", SystemLanguage::Norwegian},     {"nb", SystemLanguage::Norwegian},     {"nn", SystemLanguage::Norwegian},
    {"pl", SystemLanguage::Polish},        {"pt", SystemLanguage::Portuguese},    {"ro", SystemLanguage::Romanian},
    {"ru", SystemLanguage::Russian},       {"sh", SystemLanguage::SerboCroatian}, {"sr", SystemLanguage::SerboCroatian},
    {"hr", SystemLanguage::SerboCroatian}, {"bs", SystemLanguage::SerboCroatian}, {"sk", SystemLanguage::Slovak},
    {"sl", SystemLanguage::Slovenian},     {"es", SystemLanguage::Spanish},       {"sv", SystemLanguage::Swedish},
    {"th", SystemLanguage::Thai},          {"tr", SystemLanguage::Turkish},       {"uk", SystemLanguage::Ukrainian},
    {"vi", SystemLanguage::Vietnamese},    {"hi", SystemLanguage::Hindi},
};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string_view SystemLanguageName(SystemLanguage l) {
  auto i = static_cast<size_t>(l);
  // A value cast from an out-of-range integer reads as "Unknown" instead of indexing past the
  // array.
  return i < kNames.size() ? kNames[i] : "Unknown";
}

std::optional<SystemLanguage> ParseSystemLanguage(std::string_view name) {
  // The comparison is case-sensitive, and "Unknown" is itself a valid name: it yields
  // SystemLanguage::Unknown, not nullopt.
  for (size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == name) return static_cast<SystemLanguage>(i);
  return std::nullopt;
}

// Traced for "zh_TW.UTF-8": the codeset is cut and the rest lowered to "zh_tw", which splits into
// "zh" and "tw" and gives ChineseTraditional. "pt-BR" becomes "pt_br", and its "br" is ignored.
SystemLanguage SystemLanguageFromLocale(std::string_view locale) {
  // language[_territory][.codeset][@modifier]; also language-Script-REGION as some systems write.
  std::string s = Lower(locale.substr(0, locale.find_first_of(".@")));
  if (s.empty()) return SystemLanguage::Unknown;
  if (s == "c" || s == "posix") return SystemLanguage::English;
  std::replace(s.begin(), s.end(), '-', '_');
  std::string lang = s.substr(0, s.find('_'));
  // The size test guards substr, which throws when the start lies beyond the end: for a plain "fr"
  // it would be 3 in a string of 2.
  std::string rest = lang.size() < s.size() ? s.substr(lang.size() + 1) : "";
  if (lang == "zh") {
    if (rest.empty()) return SystemLanguage::Chinese;
    // A script may be followed by a region, as in "hant_hk", hence the prefix test.
    bool traditional = rest == "tw" || rest == "hk" || rest == "mo" || rest.starts_with("hant");
    return traditional ? SystemLanguage::ChineseTraditional : SystemLanguage::ChineseSimplified;
  }
  for (auto& c : kCodes)
    if (c.iso == lang) return c.lang;
  return SystemLanguage::Unknown;
}

SystemLanguage SystemLanguageFromEnvironment() {
  // A variable set to an empty string counts as unset. The first non-empty one decides, even if
  // its language turns out Unknown; later ones are not tried.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* v = std::getenv(var); v && *v) return SystemLanguageFromLocale(v);
  return SystemLanguage::English;  // no locale at all is the C locale
}

}  // namespace engine
