// One fuzz target: built once per reader, named by WARD360_FUZZ_READER.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/readers.h"

// The reader is looked up once, on the first input, and kept for the process. An unknown name
// aborts at once, and a non-empty problem aborts too, so the fuzzer records a failed check like a
// crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ward360::fuzz::Reader* reader = [] {
    auto* r = ward360::fuzz::FindReader(WARD360_FUZZ_READER);
    if (!r) {
      std::fprintf(stderr, "no reader named %s\n", WARD360_FUZZ_READER);
      std::abort();
    }
    return r;
  }();
  std::string problem = reader->read(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!problem.empty()) {
    std::fprintf(stderr, "%s reader: %s\n", reader->name, problem.c_str());
    std::abort();
  }
  return 0;
}
