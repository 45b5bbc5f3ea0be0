/*
 * Does the work behind catalog and download requests, on state that several threads share through
 * Core. A catalog is fetched and checked against its hash, can be kept on disk and read back, and
 * is swapped in as an immutable snapshot. Plan turns a key into the packages still missing and
 * their byte count; EnsureCached downloads packages under a lock for each file, and ByteProgress
 * posts the advance to the main thread. Most failures come back as a text, with "" for success.
 */
#include "platform/asset_delivery/delivery_core.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/file_system/atomic_file.h"

namespace engine::delivery {

namespace {

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// ok tells only whether the file opened, so an empty file differs from an absent one although both
// give "".
std::string ReadWholeFile(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  std::stringstream text;
  if (ok) text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string Trim(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}

TransferOptions Core::Transfer() {
  TransferOptions t;
  t.timeout = options.timeout;
  t.maxDocumentBytes = options.maxCatalogBytes;
  // The stopper is Core's own, so one stop reaches the transfers made with these options; they
  // must not outlive the Core.
  t.stopper = &stopper;
  return t;
}

std::string Core::Location() {
  std::lock_guard lock(mutex);
  return mainLocation;
}

// The caller's pointer keeps its snapshot alive and unchanged even if Adopt swaps in another
// catalog meanwhile.
std::shared_ptr<const CatalogEntry> Core::Main() {
  std::lock_guard lock(mutex);
  return main;
}

void Core::Adopt(std::shared_ptr<const CatalogEntry> entry) {
  std::lock_guard lock(mutex);
  // Compared under the same lock that guards the location, so a slow answer for a former location
  // cannot replace the current catalog. entry must not be null.
  if (entry->location == mainLocation) main = std::move(entry);
}

// Core's mutex is held only to find or create the entry; the caller locks the returned mutex
// itself, so a long download does not block the rest of Core.
std::shared_ptr<std::mutex> Core::PackageLock(const std::string& fileName) {
  std::lock_guard lock(mutex);
  auto& m = packageLocks[fileName];
  if (!m) m = std::make_shared<std::mutex>();
  return m;
}

std::shared_ptr<const PackageIndex> Core::Index(const std::string& path) {
  {
    std::lock_guard lock(mutex);
    if (auto it = indexes.find(path); it != indexes.end()) return it->second;
  }
  // Read outside the lock so that other threads need not wait for the disk. Two threads may both
  // read the same index; the later one replaces the entry, and the earlier pointer stays valid for
  // its holder.
  auto index = std::make_shared<const PackageIndex>(ReadPackageIndex(path));
  std::lock_guard lock(mutex);
  indexes[path] = index;
  return index;
}

// Kept catalogs are named after the catalog's own path, not the host, so a host that moves to
// another port does not make a device forget what it has.
std::string Core::KeptPath(const std::string& location, const char* ext) const {
  std::string name = location.substr(location.find_last_of('/') + 1);
  std::string safe;
  for (char c : name)
    safe.push_back(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ? c : '_');
  // An empty name becomes "catalog" and ".x" becomes "catalog.x", so the result is neither a
  // hidden file nor a bare extension.
  if (safe.empty() || safe.front() == '.') safe = "catalog" + safe;
  std::string data = options.dataFolder;
  while (data.size() > 1 && data.back() == '/') data.pop_back();
  return data + "/catalogs/" + safe + ext;
}

std::string Core::PackageUrl(const std::string& location, const std::string& fileName) {
  return location.substr(0, location.find_last_of('/') + 1) + fileName;
}

std::string Core::Fetch(const std::string& location, CatalogEntry& out, std::string& text) {
  auto t = Transfer();
  std::string hash;
  if (auto e = FetchDocument(location + ".json", t, text); !e.empty()) return e;
  if (auto e = FetchDocument(location + ".hash", t, hash); !e.empty()) return e;
  hash = Trim(hash);
  // Checked before the comparison, so a host that answers with some other page is reported as such
  // and not as a mismatch.
  if (!IsSha256Hex(hash)) return location + ".hash: not a SHA-256 in hex";
  if (Sha256::Of(text) != hash)
    return location + ".json does not match its hash file (published while it was read?); try again";
  out.location = location;
  out.hash = hash;
  // Parsed only once the bytes match their hash. An exception from the parser passes to the
  // caller, unlike in ReadKept, which turns it into a reason.
  out.catalog = ParseCatalog(text, location + ".json");
  return {};
}

std::string Core::Keep(const CatalogEntry& entry, const std::string& text) {
  // The catalog before its hash: a half-kept pair reads as no kept catalog at all.
  if (auto e = WriteFileAtomically(KeptPath(entry.location, ".json"), text, false); !e.empty()) return e;
  // The text must be the fetched bytes unchanged, or ReadKept will refuse the pair. ReadKept trims
  // the line break added here.
  return WriteFileAtomically(KeptPath(entry.location, ".hash"), entry.hash + "\n", false);
}

bool Core::ReadKept(const std::string& location, CatalogEntry& out, std::string& why) {
  bool haveText = false, haveHash = false;
  std::string text = ReadWholeFile(KeptPath(location, ".json"), haveText);
  std::string hash = Trim(ReadWholeFile(KeptPath(location, ".hash"), haveHash));
  // Nothing kept is an ordinary case, so why stays untouched; one file without the other is
  // reported below. On each false return, out is unchanged.
  if (!haveText && !haveHash) return false;
  if (!haveText || !haveHash || Sha256::Of(text) != hash) {
    why = "the kept catalog " + KeptPath(location, ".json") + " does not match its hash file";
    return false;
  }
  try {
    out.catalog = ParseCatalog(text, KeptPath(location, ".json"));
  } catch (const std::exception& e) {
    why = e.what();
    return false;
  }
  out.location = location;
  out.hash = hash;
  return true;
}

void ByteProgress::Add(int64_t delta) {
  done_ += delta;
  auto now = Clock::now();
  float p = total_ > 0 ? static_cast<float>(std::clamp<double>(static_cast<double>(done_) / total_, 0, 1)) : 1.0f;
  // Posts a move of at least 0.1 percentage points at once and a smaller one only after 50 ms, so
  // small reads do not flood the main thread. posted_ starts at -1, so the first call posts
  // whatever its value.
  if (std::abs(p - posted_) >= 0.001f || (p != posted_ && now - lastPost_ >= std::chrono::milliseconds(50))) {
    posted_ = p;
    lastPost_ = now;
    link_->Post([state = state_, p] {
      // The operation may have ended before this runs on the main thread; its final percentage is
      // then left alone.
      if (!state->isDone()) state->percentComplete = p;
    });
  }
  if (!tracedOnce_ || now - lastTrace_ >= std::chrono::milliseconds(250) || done_ == total_) Trace(now);
}

void ByteProgress::Trace(Clock::time_point now) {
  // Skips a repeat with no new bytes, but lets the very first event through at zero bytes.
  if (traced_ == done_ && tracedOnce_) return;
  lastTrace_ = now;
  traced_ = done_;
  tracedOnce_ = true;
  // The values are copied because this object may have moved on, or be gone, when the main thread
  // runs the function.
  link_->Post([target = target_, done = done_, total = total_] {
    Runtime& rt = Runtime::Current();
    rt.Trace("download", {{"target", target}, {"done_bytes", done}, {"total_bytes", total}});
    // The runner's vocabulary of long work, for its transcript line.
    double fraction = total > 0 ? std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0) : 1.0;
    rt.Trace("progress",
             {{"kind", "download"}, {"target", target}, {"fraction", fraction}, {"bytes", done}, {"total", total}});
  });
}

std::string Plan(Core& core, const CatalogEntry* entry, const std::string& key, std::vector<CatalogPackage>& all,
                 std::vector<CatalogPackage>& missing, int64_t& bytes, std::vector<std::string>* damaged) {
  // Cleared first, so a failed plan leaves no results from an earlier one.
  all.clear();
  missing.clear();
  bytes = 0;
  if (damaged) damaged->clear();
  if (!entry) return "no catalog is loaded (initialise the asset delivery system first)";
  std::vector<const CatalogPackage*> deps;
  if (!entry->catalog.DependenciesOf(key, deps)) return "no key " + Quoted(key) + " in the catalog " + entry->location;
  for (auto* p : deps) {
    // Copied, since deps points into the catalog and the lists may outlive the caller's hold on
    // it.
    all.push_back(*p);
    const auto copy = core.cache.Check(*p);
    if (copy != PackageCache::Copy::Cached) {
      if (damaged && copy == PackageCache::Copy::Damaged) damaged->push_back(p->fileName);
      missing.push_back(*p);
      // What a resumed download will not fetch again does not count.
      bytes += p->size - core.cache.ResumableBytes(*p);
    }
  }
  return {};
}

std::string EnsureCached(Core& core, const std::string& location, const std::vector<CatalogPackage>& packages,
                         ByteProgress* progress) {
  for (auto& p : packages) {
    auto lock = core.PackageLock(p.fileName);
    // Held over both the check and the download, so a second request for the package waits here
    // and then finds it cached.
    std::lock_guard guard(*lock);
    if (core.cache.IsCached(p)) {
      // Another request brought it meanwhile.
      if (progress) progress->Add(p.size);
      continue;
    }
    PackageDownload job;
    job.url = Core::PackageUrl(location, p.fileName);
    job.package = p;
    job.cache = &core.cache;
    // The plan left out the bytes a resumed download holds already; the transfer reports them
    // first, so they are not counted twice.
    int64_t held = core.cache.ResumableBytes(p);
    if (progress)
      job.progress = [progress, held](int64_t d) mutable {
        // With 400 bytes held, a first report of 600 passes on 200. A negative report is added
        // back to held and not passed on, so bytes that arrive again after it are absorbed and the
        // progress does not run backwards.
        int64_t skip = std::min(held, d);
        held -= skip;
        if (d - skip != 0) progress->Add(d - skip);
      };
    // The first failure ends the call. Packages brought before it are left in the cache, so a
    // later try passes over them.
    if (auto e = DownloadPackage(job, core.Transfer()); !e.empty()) return e;
  }
  return {};
}

}  // namespace engine::delivery
