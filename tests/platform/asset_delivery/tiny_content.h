#pragma once
// A content folder small enough to pack and download in milliseconds: group "main" (label
// "main": a scene, a clip, captions) and group "extra" (label "extra": a picture, narration, a
// note). The scene's player plays the clip and its image shows the picture of "extra", so a load
// of the scene needs both packages.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace testutil {

inline void WriteTree(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A PNG header that gives the size (enough for the packer; no decoder reads it here).
inline std::string PngBytes(uint32_t w, uint32_t h) {
  std::string s("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (uint32_t v : {w, h})
    for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  s += std::string("\x08\x06\0\0\0", 5);
  return s;
}

// Silence of the given length: 8 kHz, mono, 8 bits.
inline std::string WavBytes(double seconds) {
  uint32_t rate = 8000, n = static_cast<uint32_t>(seconds * rate);
  auto le32 = [](uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    return s;
  };
  std::string fmt =
      le32(16) + std::string("\x01\0\x01\0", 4) + le32(rate) + le32(rate) + std::string("\x01\0\x08\0", 4);
  return "RIFF" + le32(36 + n) + "WAVE" + "fmt " + fmt + "data" + le32(n) + std::string(n, '\x80');
}

// Bytes that do not compress or repeat, so a wrong offset or a flipped byte always shows.
inline std::string NoiseBytes(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (auto& c : s) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return s;
}

inline const char* kViewerScene = R"({"scene": "Viewer", "objects": [
  {"name": "Screen", "components": [
    {"type": "VideoPlayer", "fields": {"clip": {"asset": "media/intro.mp4"}}},
    {"type": "Image", "fields": {"sprite": "pics/card.png"}}]}]})";

inline const char* kTinyManifest = R"({"groups": [
  {"name": "main", "labels": ["main"], "files": [
    "scenes/Viewer.scene.json",
    {"file": "media/intro.mp4", "frameCount": 90, "frameRate": 30},
    "captions"]},
  {"name": "extra", "labels": ["extra"], "files": [
    "pics/card.png", "audio/narration.wav", {"file": "texts/note.txt", "address": "note"}]}]})";

struct TinyContent {
  std::string clip = NoiseBytes(48 * 1024, 7);
  std::string note = "version 1";

  void Write(const std::filesystem::path& src) const {
    WriteTree(src / "manifest.json", kTinyManifest);
    WriteTree(src / "scenes/Viewer.scene.json", kViewerScene);
    WriteTree(src / "media/intro.mp4", clip);
    WriteTree(src / "captions/intro_en.srt", "1\n00:00:00,000 --> 00:00:02,000\nHello\n");
    WriteTree(src / "captions/intro_es.srt", "1\n00:00:00,000 --> 00:00:02,000\nHola\n");
    WriteTree(src / "pics/card.png", PngBytes(64, 32));
    WriteTree(src / "audio/narration.wav", WavBytes(0.5));
    WriteTree(src / "texts/note.txt", note);
  }
};

}  // namespace testutil
