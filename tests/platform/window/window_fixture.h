#pragma once
// Window tests: an X server of their own (Xvfb, drawn by Mesa's software renderer) on a free
// display, started before each test and stopped after; generated clips; pixels of screenshots.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/device.h"
#include "platform/engine.h"
#include "platform/window/front_end.h"
#include "platform/window/png_io.h"
#include "tests/support/exe_fixture.h"
#include "tests/support/xvfb.h"

namespace window_test {

using ward360_test::Xvfb;

// Makes a clip with ffmpeg from a lavfi source; false when ffmpeg failed.
inline bool MakeClip(const std::filesystem::path& out, const std::string& source, const std::string& extra = "") {
  std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i \"" + source + "\" " + extra +
                    " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 5 '" + out.string() + "'";
  return std::system(cmd.c_str()) == 0;
}

inline bool Near(uint32_t rgb, int r, int g, int b, int tolerance = 40) {
  return std::abs(static_cast<int>(rgb >> 16) - r) <= tolerance &&
         std::abs(static_cast<int>((rgb >> 8) & 255) - g) <= tolerance &&
         std::abs(static_cast<int>(rgb & 255) - b) <= tolerance;
}

// A new folder under the temporary one; empty when none could be made.
inline std::filesystem::path MakeTempDir(const std::string& prefix) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  return mkdtemp(tmpl.data()) ? std::filesystem::path(tmpl) : std::filesystem::path();
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("ward360-window");
    ASSERT_FALSE(dir_.empty());
    std::string error;
    x_ = std::make_unique<Xvfb>(error);
    ASSERT_TRUE(error.empty()) << error;
    setenv("DISPLAY", x_->display.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    device_ = &engine::InstallHeadlessDevice();
  }
  void TearDown() override {
    rt_.reset();
    front_.reset();
    engine::DeviceService::Install(nullptr);
    x_.reset();
    std::filesystem::remove_all(dir_);
  }
  // The window and a runtime presenting into it.
  void Open(engine::window::WindowOptions o = {}) {
    o.waitForFrames = true;
    front_ = std::make_unique<engine::window::WindowFrontEnd>(o);
    rt_ = std::make_unique<engine::Runtime>(front_->MakeClock());
  }
  engine::window::Picture Shot(const std::string& name = "shot.png") {
    engine::window::Picture p;
    std::string file = (dir_ / name).string();
    std::string e = front_->Screenshot(file);
    EXPECT_EQ(e, "");
    EXPECT_EQ(engine::window::ReadPng(file, p), "");
    return p;
  }
  std::filesystem::path dir_;
  std::unique_ptr<Xvfb> x_;
  engine::HeadlessDevice* device_ = nullptr;
  std::unique_ptr<engine::window::WindowFrontEnd> front_;
  std::unique_ptr<engine::Runtime> rt_;
};

// The executable run as a person starts it, with an X server of its own.
class XvfbExeFixture : public ExeFixture {
 protected:
  void SetUp() override {
    ExeFixture::SetUp();
    std::string error;
    x_ = std::make_unique<Xvfb>(error);
    ASSERT_TRUE(error.empty()) << error;
  }
  void TearDown() override {
    x_.reset();
    ExeFixture::TearDown();
  }
  std::string P(const std::string& rel) const { return (dir_ / rel).string(); }
  std::unique_ptr<Xvfb> x_;
};

}  // namespace window_test
