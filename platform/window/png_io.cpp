#include "platform/window/png_io.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace engine::window {

uint32_t Picture::At(int x, int y) const {
  const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
  return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

std::string WritePng(const std::string& path, const Picture& p) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(p.width);
  img.height = static_cast<png_uint_32>(p.height);
  img.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&img, path.c_str(), 0, p.rgba.data(), 0, nullptr))
    return path + ": cannot write the picture: " + img.message;
  return {};
}

std::string ReadPng(const std::string& path, Picture& out) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return path + ": not a readable PNG: " + img.message;
  img.format = PNG_FORMAT_RGBA;
  if (img.width > 16384 || img.height > 16384) {
    png_image_free(&img);
    return path + ": picture too large";
  }
  out.width = static_cast<int>(img.width);
  out.height = static_cast<int>(img.height);
  out.rgba.assign(PNG_IMAGE_SIZE(img), 0);
  if (!png_image_finish_read(&img, nullptr, out.rgba.data(), 0, nullptr)) {
    std::string e = path + ": cannot read the picture: " + img.message;
    png_image_free(&img);
    return e;
  }
  return {};
}

}  // namespace engine::window
