#pragma once
#include <stdexcept>

namespace engine {

// Misuse or bad data met at a boundary of the runtime; the message says what and where.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace engine
