#pragma once
// The demo content as `make demo` serves it, for tests that play it with the ward360 executable:
// packed by the build (the demo_content target, which the test binary depends on) into
// build/demo-content.
#include <gtest/gtest.h>

#include <filesystem>

namespace demo_content {

namespace fs = std::filesystem;

// The packed content folder; empty (with a failure recorded) when the build did not make it.
inline fs::path Host() {
  const fs::path host = WARD360_DEMO_CONTENT;
  if (!fs::exists(host / "01_main_catalog.json") || !fs::exists(host / "remote_config.json")) {
    ADD_FAILURE() << "no packed demo content in " << host << ": build the demo_content target";
    return {};
  }
  return host;
}

}  // namespace demo_content
