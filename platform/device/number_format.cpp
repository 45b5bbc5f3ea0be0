/*
 * Writes and reads floats with a decimal separator chosen from a locale name. The name comes from
 * the caller or the environment, its language and region are looked up in fixed tables, and the
 * resulting NumberFormat carries the character that Format writes and Parse accepts. The
 * conversions use to_chars and from_chars, which ignore the C locale and know only the point, so
 * both methods swap the separator themselves.
 */
#include "platform/device/number_format.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>

namespace engine {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  // tolower is undefined for negative values, hence the step through unsigned char.
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Languages whose usual format writes the decimal comma (CLDR's common data).
constexpr std::array<std::string_view, 36> kCommaLanguages = {
    "af", "be", "bg", "bs", "ca", "cs", "da", "de", "el", "es", "et", "eu", "fi", "fo", "fr", "gl", "hr", "hu",
    "id", "is", "it", "kk", "lt", "lv", "mk", "nb", "nl", "nn", "no", "pl", "pt", "ro", "ru", "sk", "sl", "sr"};
constexpr std::array<std::string_view, 5> kMoreCommaLanguages = {"sv", "tr", "uk", "vi", "az"};
// Regions of comma languages that write the point.
constexpr std::array<std::string_view, 12> kPointRegions = {"es_mx", "es_us", "es_pr", "es_do", "es_gt", "es_hn",
                                                            "es_ni", "es_pa", "es_pe", "es_sv", "de_ch", "it_ch"};

template <class A>
bool In(const A& list, std::string_view s) {
  for (auto& x : list)
    if (x == s) return true;
  return false;
}

}  // namespace

std::string NumberFormat::Format(float value) const {
  // Fixed notation runs long: the largest float has 39 digits, and the smallest, 1e-45, takes 47
  // characters.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string out(buf, r.ptr);
  for (auto& c : out)
    if (c == '.') c = decimalSeparator;
  return out;
}

std::optional<float> NumberFormat::Parse(std::string_view text) const {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  // from_chars does not accept a leading plus, so it is skipped here.
  if (b < e && text[b] == '+') ++b;
  if (b == e) return std::nullopt;
  std::string s(text.substr(b, e - b));
  int separators = 0;
  for (auto& c : s) {
    if (c == decimalSeparator || c == '.') {
      c = '.';
      ++separators;
    }
  }
  // On a comma device "1.234,5" counts two separators and is refused, while "1,234" reads as
  // 1.234.
  if (separators > 1) return std::nullopt;
  float v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
  // The whole text must be consumed: on a point device "1,3" stops at the comma and gives nullopt,
  // as does a value out of float's range.
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

NumberFormat NumberFormatFromLocale(std::string_view locale) {
  std::string s = Lower(locale.substr(0, locale.find_first_of(".@")));
  for (auto& c : s)
    if (c == '-') c = '_';
  NumberFormat f;
  if (s.empty() || s == "c" || s == "posix") return f;
  f.locale = std::string(locale.substr(0, locale.find_first_of(".@")));
  std::string lang = s.substr(0, s.find('_'));
  // The language plus an underscore and two letters, the shape of kPointRegions: "es_mx" gives
  // lang "es" and region "es_mx", so Mexico keeps the point although Spanish is a comma language.
  std::string region = s.size() > lang.size() ? s.substr(0, lang.size() + 3) : "";
  if ((In(kCommaLanguages, lang) || In(kMoreCommaLanguages, lang)) && !In(kPointRegions, region))
    f.decimalSeparator = ',';
  return f;
}

NumberFormat NumberFormatFromEnvironment() {
  // The first variable that holds text decides, even if it names "C"; an empty one is passed over
  // like an unset one.
  for (const char* var : {"LC_ALL", "LC_NUMERIC", "LANG"})
    if (const char* v = std::getenv(var); v && *v) return NumberFormatFromLocale(v);
  return {};
}

}  // namespace engine
