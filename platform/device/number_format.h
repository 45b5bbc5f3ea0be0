#pragma once
// The device's number format: how decimal numbers are written and read on it. From the locale,
// as the system language is (LC_ALL, then LC_NUMERIC, then LANG); headless, set by a script.
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct NumberFormat {
  char decimalSeparator = '.';
  // The locale it came from ("es_ES"); "C" for the point format of no locale.
  std::string locale = "C";

  // A number written in its shortest fixed form ("1.2" or "1,2"; a whole value has no decimals).
  std::string Format(float value) const;
  // A decimal number in this format ("1,3" on a comma device); the point reads as the separator
  // too, as published version texts are written with it. Surrounding white space and a leading
  // "+" are allowed; group separators and exponents are not. nullopt for anything else.
  std::optional<float> Parse(std::string_view text) const;
};

// "es_ES.UTF-8", "de-DE", "en_US", "C": the locale's number format. Languages that write the
// decimal comma get ','; the rest, and unknown ones, the point.
NumberFormat NumberFormatFromLocale(std::string_view locale);
NumberFormat NumberFormatFromEnvironment();

}  // namespace engine
