#pragma once
// PNG pictures through libpng: screenshots out, sprites in. Pixels are RGBA, top row first.
#include <cstdint>
#include <string>
#include <vector>

namespace engine::window {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  // The pixel at x, y (top row is 0), as 0xRRGGBB.
  uint32_t At(int x, int y) const;
};

// Empty message when done, else what went wrong with the file.
std::string WritePng(const std::string& path, const Picture& p);
std::string ReadPng(const std::string& path, Picture& out);

}  // namespace engine::window
