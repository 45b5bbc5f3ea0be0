#pragma once
// Tests that run the ward360 executable as a user would, in a temporary folder of their own.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class ExeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ward360-exe-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void Write(const std::string& rel, const std::string& text) { std::ofstream(dir_ / rel, std::ios::binary) << text; }
  static std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs ward360 with the arguments (shell words); stdout and stderr go to out.txt and err.txt.
  int Ward360(const std::string& args) {
    std::string cmd = "'" WARD360_EXE "' " + args + " > '" + (dir_ / "out.txt").string() + "' 2> '" +
                      (dir_ / "err.txt").string() + "'";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Err() const { return Slurp(dir_ / "err.txt"); }
  // Packs dir_/src into dir_/host, with the remote configuration document beside it.
  void PackHost() {
    std::filesystem::remove_all(dir_ / "host");
    ASSERT_EQ(Ward360("pack '" + (dir_ / "src").string() + "' '" + (dir_ / "host").string() + "'"), 0) << Err();
    Write("host/remote_config.json", R"({"android_version": "1.0"})");
  }
  // Plays a script on the main scene against a host (the packed one by default), on dir_/data.
  int PlayScript(const std::string& script, const std::string& content = "") {
    Write("script.jsonl", script);
    return Ward360("run --headless --script '" + (dir_ / "script.jsonl").string() + "' --data '" +
                   (dir_ / "data").string() + "' --content '" + (content.empty() ? (dir_ / "host").string() : content) +
                   "'");
  }
  std::filesystem::path dir_;
};
