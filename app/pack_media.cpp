/*
 * Fills in the media facts a manifest entry leaves out: frame count and rate for a video, length
 * for audio, pixel size for a sprite. CompleteFacts is the way in and picks the work by asset
 * type. For sprites and audio it tries small readers of PNG, JPEG and WAV headers first, and runs
 * ffprobe as a child process when they give no answer; a video goes straight to ffprobe. Facts
 * already set are kept, and a required one that stays unknown ends in an Error.
 */
#include "app/pack_stages.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/engine/error.h"

extern char** environ;

namespace ward360::app::pack {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using engine::AssetType;
using engine::Error;

namespace {

// ---- media facts ----

uint32_t Be32(const unsigned char* p) {
  // Big-endian, as PNG stores its numbers: 00 00 07 80 gives 1920.
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint32_t Le32(const unsigned char* p) {
  // Little-endian, as RIFF stores its numbers: 44 AC 00 00 gives 44100.
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

std::string Head(const std::string& path, size_t n) {
  std::ifstream in(path, std::ios::binary);
  std::string s(n, '\0');
  in.read(s.data(), static_cast<std::streamsize>(n));
  s.resize(static_cast<size_t>(in.gcount()));
  return s;
}

bool PngSize(const std::string& path, int& w, int& h) {
  std::string s = Head(path, 24);
  // Eight signature bytes, then the first chunk: its length at 8, IHDR at 12, width at 16 and
  // height at 20, which makes 24 bytes enough.
  if (s.size() < 24 || s.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || s.compare(12, 4, "IHDR") != 0) return false;
  auto* p = reinterpret_cast<const unsigned char*>(s.data());
  w = static_cast<int>(Be32(p + 16));
  h = static_cast<int>(Be32(p + 20));
  return w > 0 && h > 0;
}

bool JpegSize(const std::string& path, int& w, int& h) {
  std::string s = Head(path, 1 << 20);
  auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size(), i = 2;
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return false;
  // The highest byte read below is p[i + 8], so this bound keeps every access inside the buffer.
  while (i + 9 < n) {
    if (p[i] != 0xFF) return false;
    unsigned char m = p[i + 1];
    if (m == 0xFF) {
      ++i;
      continue;
    }
    size_t len = (size_t(p[i + 2]) << 8) | p[i + 3];
    // Frame headers are C0 to CF except C4, C8 and CC, which lie in the same range but hold no
    // picture size.
    bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (sof) {
      // After the marker come a two-byte length and one byte of precision, then the height before
      // the width.
      h = (p[i + 5] << 8) | p[i + 6];
      w = (p[i + 7] << 8) | p[i + 8];
      return w > 0 && h > 0;
    }
    // The length counts its own two bytes but not the marker's: a length of 16 moves i on by 18.
    i += 2 + len;
  }
  return false;
}

bool WavLength(const std::string& path, double& seconds) {
  std::ifstream in(path, std::ios::binary);
  unsigned char riff[12];
  if (!in.read(reinterpret_cast<char*>(riff), 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0)
    return false;
  uint32_t byteRate = 0;
  std::error_code ec;
  uint64_t fileSize = fs::file_size(path, ec);
  unsigned char chunk[8];
  while (in.read(reinterpret_cast<char*>(chunk), 8)) {
    uint32_t size = Le32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      unsigned char fmt[16];
      if (size < 16 || !in.read(reinterpret_cast<char*>(fmt), 16)) return false;
      byteRate = Le32(fmt + 8);
      // Skips what is left of the chunk; RIFF pads odd sizes to even, so a size of 18 leaves 2
      // bytes to skip and 17 leaves 1 + 1.
      in.seekg(size - 16 + (size & 1), std::ios::cur);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!byteRate) return false;
      // A writer that streamed may leave the size unset; the file's end bounds it.
      uint64_t at = static_cast<uint64_t>(in.tellg());
      uint64_t bytes = std::min<uint64_t>(size, fileSize > at ? fileSize - at : 0);
      // At 176400 bytes a second, 352800 bytes of data give 2 seconds.
      seconds = static_cast<double>(bytes) / byteRate;
      return true;
    } else {
      in.seekg(size + (size & 1), std::ios::cur);
    }
  }
  return false;
}

// ffprobe's JSON about path, without a shell; nullopt when it cannot be run or fails.
std::optional<Json> Probe(const std::string& exe, const std::vector<std::string>& args, const std::string& path) {
  if (exe.empty()) return std::nullopt;
  std::vector<std::string> argv = {exe, "-v", "error"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.insert(argv.end(), {"-of", "json", "--", path});
  std::vector<char*> cargv;
  // These pointers lead into the strings of argv, which must not change until the spawn.
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  int pipefd[2];
  if (::pipe(pipefd) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipefd[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, exe.c_str(), &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipefd[1]);
  std::string out;
  if (rc == 0) {
    char buf[4096];
    // Reads until every write end of the pipe is closed; the parent's own had to be closed above,
    // or read would never return 0. Reading to the end before waitpid also keeps a child with much
    // output from blocking on a full pipe.
    for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
  }
  ::close(pipefd[0]);
  if (rc != 0) return std::nullopt;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  Json doc = Json::parse(out, nullptr, false);
  if (doc.is_discarded()) return std::nullopt;
  return doc;
}

// 30000/1001 gives about 29.97 and a plain 25 gives 25; 0/0, an empty or an unreadable text gives
// 0, which the caller takes as unknown.
double Rate(const std::string& r) {
  auto slash = r.find('/');
  try {
    double num = std::stod(r.substr(0, slash));
    double den = slash == std::string::npos ? 1 : std::stod(r.substr(slash + 1));
    return den > 0 ? num / den : 0;
  } catch (...) {
    return 0;
  }
}

// ffprobe writes many numbers as JSON strings; text that is no number, such as N/A, counts as 0.
double Number(const Json& j) {
  if (j.is_number()) return j.get<double>();
  if (j.is_string()) try {
      return std::stod(j.get<std::string>());
    } catch (...) {
    }
  return 0;
}

}  // namespace

void CompleteFacts(Asset& a, const std::string& ffprobe) {
  // Null when ffprobe gives no usable stream, hence the is_object tests before its members are
  // read.
  auto stream = [&](const char* entries) -> Json {
    auto doc = Probe(ffprobe, {"-select_streams", "v:0", "-show_entries", entries}, a.path);
    if (!doc || !doc->contains("streams") || !(*doc)["streams"].is_array() || (*doc)["streams"].empty()) return Json();
    return (*doc)["streams"][0];
  };
  const std::string noProbe = ffprobe.empty() ? " (reading it needs ffprobe)" : " (ffprobe could not read it)";
  switch (a.type) {
    case AssetType::Video:
      if (!a.frameCount || !a.frameRate) {
        Json s = stream("stream=nb_frames,r_frame_rate,avg_frame_rate,duration,width,height");
        double rate = s.is_object() ? Rate(s.value("avg_frame_rate", s.value("r_frame_rate", ""))) : 0;
        double frames = s.is_object() && s.contains("nb_frames") ? Number(s["nb_frames"]) : 0;
        // No stored count: estimated from the duration, so 10.01 seconds at 30000/1001 give 300
        // frames.
        if (frames <= 0 && s.is_object() && s.contains("duration")) frames = std::round(Number(s["duration"]) * rate);
        if (!a.frameRate && rate > 0) a.frameRate = rate;
        if (!a.frameCount && frames > 0) a.frameCount = static_cast<uint64_t>(frames);
        if (s.is_object() && !a.width && s.contains("width")) a.width = static_cast<int>(Number(s["width"]));
        if (s.is_object() && !a.height && s.contains("height")) a.height = static_cast<int>(Number(s["height"]));
      }
      if (!a.frameCount || !a.frameRate || !(*a.frameRate > 0))
        throw Error(a.path + ": a video needs \"frameCount\" and \"frameRate\" in the manifest" + noProbe);
      break;
    case AssetType::Audio:
      if (!a.length) {
        double len = 0;
        if (WavLength(a.path, len)) {
          a.length = len;
        } else if (auto doc = Probe(ffprobe, {"-show_entries", "format=duration"}, a.path);
                   doc && doc->contains("format") && (*doc)["format"].contains("duration")) {
          a.length = Number((*doc)["format"]["duration"]);
        }
      }
      if (!a.length || *a.length < 0)
        throw Error(a.path + ": an audio clip needs \"length\" (seconds) in the manifest" + noProbe);
      break;
    case AssetType::Sprite:
      if (!a.width || !a.height) {
        int w = 0, h = 0;
        // The header readers set w and h themselves, so nothing is left to do when one succeeds.
        if (PngSize(a.path, w, h) || JpegSize(a.path, w, h)) {
        } else if (Json s = stream("stream=width,height"); s.is_object()) {
          w = static_cast<int>(Number(s.value("width", Json(0))));
          h = static_cast<int>(Number(s.value("height", Json(0))));
        }
        if (!a.width && w > 0) a.width = w;
        if (!a.height && h > 0) a.height = h;
      }
      if (!a.width || !a.height)
        throw Error(a.path + ": a sprite needs \"width\" and \"height\" in the manifest" + noProbe);
      break;
    default: break;
  }
}


}  // namespace ward360::app::pack
