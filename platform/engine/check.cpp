/*
 * Ends the program after a failed check, printing the advice, condition and source position to
 * stderr first.
 */
#include "platform/engine/check.h"

#include <cstdio>
#include <cstdlib>

namespace engine::detail {

void CheckFailed(const char* condition, std::string_view howToFix, const char* file, int line) {
  // The explicit length is needed because a string_view need not be null-terminated.
  std::fprintf(stderr, "engine misuse: %.*s\n  (check %s failed at %s:%d)\n", static_cast<int>(howToFix.size()),
               howToFix.data(), condition, file, line);
  std::fflush(stderr);
  std::abort();
}

}  // namespace engine::detail
