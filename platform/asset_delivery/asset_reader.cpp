/*
 * Turns one entry of a package into an engine asset. ReadPackedAsset first checks the wanted type,
 * then either reads a text's bytes into memory or gives a video, audio or sprite asset a function
 * that copies its bytes to a file of their own. That copy goes through a temporary file and a
 * rename, so concurrent loads can share the result without seeing it half written. Failures are
 * thrown as Error with a message that names the package or the asset.
 */
#include "platform/asset_delivery/asset_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/engine/registry.h"
#include "platform/media/clips.h"
#include "platform/widgets/graphic.h"

namespace engine {

namespace {

namespace fs = std::filesystem;

// A file name for an asset key: readable, and unique through a digest of the key.
std::string ExtractName(const PackedAsset& a) {
  // Characters outside letters, digits, dot and hyphen become "_", so "a/b" and "a_b" both give
  // the base "a_b"; the first 8 hex digits of the key's digest keep the two files apart. The base
  // stops at 80 characters to bound the name's length.
  std::string base;
  for (char c : a.key) base.push_back(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' ? c : '_');
  if (base.size() > 80) base.resize(80);
  std::string ext = fs::path(a.file.empty() ? a.key : a.file).extension().string();
  for (char c : ext)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.')) ext.clear();
  return base + "-" + Sha256::Of(a.key).substr(0, 8) + ext;
}

// The asset's bytes as a file beside the package (once; later loads reuse it).
std::string Extract(const std::string& packagePath, uint64_t dataStart, const PackedAsset& a) {
  static std::atomic<int> counter{0};
  fs::path folder = fs::path(packagePath).parent_path() / "files";
  fs::path target = folder / ExtractName(a);
  std::error_code ec;
  // A regular file of the packed size is taken as the finished copy. This relies on the rename
  // below: a partly written file does not get the final name.
  if (fs::is_regular_file(target, ec) && fs::file_size(target, ec) == a.size && !ec) return target.string();
  fs::create_directories(folder, ec);
  // The process id separates processes and the counter separates threads, so two extractions of
  // one asset do not write into the same temporary file.
  std::string tmp = target.string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  int in = ::open(packagePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw Error(packagePath + ": cannot open: " + std::strerror(errno));
  int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    // The error text is taken before the close below, which may change errno.
    std::string e = std::strerror(errno);
    ::close(in);
    throw Error(packagePath + ": cannot extract \"" + a.key + "\" to " + tmp + ": " + e);
  }
  std::vector<char> buf(1 << 20);
  uint64_t done = 0;
  std::string err;
  while (done < a.size && err.empty()) {
    // Reads at most 1 MiB at a time at an explicit position: an asset of 2.5 MiB takes reads of 1,
    // 1 and 0.5 MiB when none comes back short. The last read is cut to what remains, so the next
    // asset's bytes stay out of the file.
    ssize_t r = ::pread(in, buf.data(), std::min<uint64_t>(buf.size(), a.size - done),
                        static_cast<off_t>(dataStart + a.offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      // Zero from pread means the end of the package, which is no system error and leaves no errno
      // to report.
      err = r == 0 ? "the package ends early" : std::strerror(errno);
      break;
    }
    for (ssize_t w = 0; w < r && err.empty();) {
      // A write may take only part of the buffer, so the loop goes on from the first byte not yet
      // written.
      ssize_t n = ::write(out, buf.data() + w, static_cast<size_t>(r - w));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        err = std::strerror(errno ? errno : EIO);
      else
        w += n;
    }
    done += static_cast<uint64_t>(r);
  }
  ::close(in);
  // Closing can be the first call to report a failed write, so it counts as a failure too, but an
  // earlier error is kept as the cause.
  if (::close(out) != 0 && err.empty()) err = std::strerror(errno);
  // Done last, after a successful close. Both names are in one folder, so the rename replaces the
  // target in one step, even if another load has just put it there.
  if (err.empty() && ::rename(tmp.c_str(), target.c_str()) != 0) err = std::strerror(errno);
  if (!err.empty()) {
    ::unlink(tmp.c_str());
    throw Error(packagePath + ": cannot extract \"" + a.key + "\": " + err);
  }
  return target.string();
}

// With a front end that decodes files open, the file is made here, on the loading thread, and a
// failure fails the load.
void MakeFileIfWanted(const FileAsset& a) {
  if (FileAsset::filesWanted() && a.File().empty()) throw Error(a.fileError());
}

}  // namespace

// Types are compared exactly: apart from Asset itself, a base or derived class of the fitting type
// is refused. Scenes and texts both load as TextAsset.
bool AssetTypeFits(AssetType t, const std::type_info& want) {
  if (want == typeid(Asset)) return true;
  switch (t) {
    case AssetType::Video: return want == typeid(VideoClip);
    case AssetType::Audio: return want == typeid(AudioClip);
    case AssetType::Sprite: return want == typeid(Sprite);
    case AssetType::Scene:
    case AssetType::Text: return want == typeid(TextAsset);
  }
  return false;
}

std::string AssetClassName(const std::type_info& want) {
  if (want == typeid(VideoClip)) return "video clip";
  if (want == typeid(AudioClip)) return "audio clip";
  if (want == typeid(Sprite)) return "sprite";
  if (want == typeid(TextAsset)) return "text asset";
  if (want == typeid(Asset)) return "asset";
  return want.name();
}

std::shared_ptr<Asset> ReadPackedAsset(const std::string& packagePath, const PackageIndex& index, const PackedAsset& a,
                                       const std::type_info& want) {
  // Checked before the package is touched, so asking for the wrong type costs no reading and gives
  // a message with both type names.
  if (!AssetTypeFits(a.type, want))
    throw Error("the asset \"" + a.key + "\" is a " + AssetTypeName(a.type) + ", not a " + AssetClassName(want));
  std::shared_ptr<Asset> out;
  // A decoder's file is copied out of the package when a front end first asks for it.
  auto extract = [packagePath, dataStart = index.dataStart, a] { return Extract(packagePath, dataStart, a); };
  switch (a.type) {
    case AssetType::Video: {
      auto clip = std::make_shared<VideoClip>("", a.frameCount, a.frameRate);
      // The function holds its own copies of the path, data start and asset record, so it can run
      // after this call has ended. It must be set before MakeFileIfWanted, which may need the file
      // at once.
      clip->SetFileMaker(extract);
      MakeFileIfWanted(*clip);
      clip->width = a.width;
      clip->height = a.height;
      out = clip;
      break;
    }
    case AssetType::Audio: {
      auto clip = std::make_shared<AudioClip>("", static_cast<float>(a.length));
      clip->SetFileMaker(extract);
      MakeFileIfWanted(*clip);
      out = clip;
      break;
    }
    case AssetType::Sprite: {
      auto s = std::make_shared<Sprite>();
      s->SetFileMaker(extract);
      MakeFileIfWanted(*s);
      s->width = a.width;
      s->height = a.height;
      out = s;
      break;
    }
    case AssetType::Scene:
    case AssetType::Text:
      // Offsets in the index count from the start of the data, not of the file: with data at 4096,
      // offset 100 and size 50, bytes 4196 to 4245 are read.
      out = std::make_shared<TextAsset>(ReadFileRange(packagePath, index.dataStart + a.offset, a.size));
      break;
  }
  out->key = a.key;
  return out;
}

}  // namespace engine
