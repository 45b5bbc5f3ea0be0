#pragma once
// Misuse by a programmer stops the program in every build type, with how to fix it.
#include <cstdio>
#include <cstdlib>

namespace engine::cloud {

inline void Require(bool condition, const char* message) {
  if (condition) return;
  std::fprintf(stderr, "%s\n", message);
  std::abort();
}

}  // namespace engine::cloud
