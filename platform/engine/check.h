#pragma once
// Checks of programmer misuse, on in every build (NDEBUG does not remove them): a call that
// cannot be right stops the program with a message that says how to fix the call.
//
//   ENGINE_CHECK(state_, "Result() of an empty handle: check IsValid() first");
//
// Bad data from outside never reaches a check: it is reported as engine::Error with where it is.
#include <string_view>

namespace engine::detail {
[[noreturn]] void CheckFailed(const char* condition, std::string_view howToFix, const char* file, int line);
}  // namespace engine::detail

#define ENGINE_CHECK(condition, howToFix) \
  ((condition) ? static_cast<void>(0) : ::engine::detail::CheckFailed(#condition, (howToFix), __FILE__, __LINE__))
