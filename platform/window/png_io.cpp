/*
 * Writes and reads pictures as PNG through libpng's simplified image calls. ReadPng takes the
 * whole file into memory, lets ImplausibleSizes walk its chunks, and only then hands the same
 * bytes to libpng to be decoded into RGBA. Both directions report failure as a message beginning
 * with the path.
 */
#include "platform/window/png_io.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>

namespace engine::window {

namespace {

// The cast to unsigned char comes first: a plain char of 0x80 or more may be negative and would
// spread its sign over the higher bits.
uint32_t Be32(const std::string& b, size_t at) {
  auto u = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])); };
  return (u(0) << 24) | (u(1) << 16) | (u(2) << 8) | u(3);
}

// libpng takes a file's word for sizes: it allocates a chunk's claimed length before reading it,
// and a picture's pixels before inflating them. Refused here first: a chunk longer than what is
// left of the file, and a picture larger than its compressed data could inflate to (deflate
// packs at most 1032 bytes into one). "" when neither; whatever else is wrong, libpng says.
std::string ImplausibleSizes(const std::string& b) {
  static constexpr unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  if (b.size() < 8 || std::memcmp(b.data(), kSignature, 8) != 0) return {};
  uint64_t width = 0, height = 0, bitsPerPixel = 1, compressed = 0;
  // A chunk is 12 bytes (length, type, checksum) besides its data, so this condition also keeps
  // b.size() - at - 12 from wrapping below zero.
  for (size_t at = 8; at + 12 <= b.size();) {
    uint32_t length = Be32(b, at);
    std::string_view type(b.data() + at + 4, 4);
    if (length > b.size() - at - 12) return "its " + std::string(type) + " chunk runs past the end of the file";
    if (type == "IHDR" && length >= 13) {
      width = Be32(b, at + 8);
      height = Be32(b, at + 12);
      uint64_t depth = static_cast<unsigned char>(b[at + 16]);
      int colour = static_cast<unsigned char>(b[at + 17]);
      uint64_t channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
      bitsPerPixel = depth * channels;
    }
    if (type == "IDAT") compressed += length;
    at += 12 + static_cast<size_t>(length);
    if (type == "IEND") break;
  }
  // An 8-bit RGBA picture of 100 x 100 needs 40000 bytes: 35 compressed bytes pass (36120 + 4096),
  // 34 do not (35088 + 4096). Without an IHDR the size stays 0 and libpng judges the file.
  if (width * height * bitsPerPixel / 8 > compressed * 1032 + 4096)
    return "its picture data is far shorter than a " + std::to_string(width) + " x " + std::to_string(height) +
           " picture needs";
  return {};
}

}  // namespace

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
  // Row stride 0 means rows without padding, so rgba must hold width * height * 4 bytes.
  if (!png_image_write_to_file(&img, path.c_str(), 0, p.rgba.data(), 0, nullptr))
    return path + ": cannot write the picture: " + img.message;
  return {};
}

std::string ReadPng(const std::string& path, Picture& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return path + ": cannot open the picture: " + std::strerror(errno);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (auto why = ImplausibleSizes(bytes); !why.empty()) return path + ": not a readable PNG: " + why;
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size()))
    return path + ": not a readable PNG: " + img.message;
  // Set after the header is read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
  // which counts bytes by it.
  img.format = PNG_FORMAT_RGBA;
  // The limit keeps the buffer's size within 32 bits: 16384 x 16384 x 4 is 2^30 bytes.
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
