#pragma once
// Runs of the executable against a local cloud stack of their own: a settings file that points
// at it, and the results table as `ward360 results` prints it.
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/cloud_stack.h"
#include "tests/support/exe_fixture.h"

class CloudExeFixture : public ExeFixture {
 protected:
  void SetUp() override {
    ExeFixture::SetUp();
    Write("settings.json", stack.SettingsJson());
  }
  std::string Path(const char* rel) const { return (dir_ / rel).string(); }
  // One JSON object a row.
  std::vector<nlohmann::json> Rows() {
    EXPECT_EQ(Ward360("results --format jsonl --settings '" + Path("settings.json") + "'"), 0) << Err();
    std::vector<nlohmann::json> rows;
    std::istringstream lines(Slurp(dir_ / "out.txt"));
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) rows.push_back(nlohmann::json::parse(line));
    return rows;
  }

  testutil::CloudStack stack;
};
