#pragma once
// The persistent key-value store of strings and 32-bit integers, one per application. Every
// write survives a kill of the process once the call returns. The store used by the system is reached through
// LocalStore::Get(); app/ and tests install an implementation with LocalStore::Install().
// Writes and deletions are reported to the runtime's trace ("store" events).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

using StoreValue = std::variant<int32_t, std::string>;

class LocalStore {
 public:
  virtual ~LocalStore() = default;

  virtual bool HasKey(std::string_view key) const = 0;
  // The value under key when it holds that type; the default otherwise (absent or other type).
  virtual int32_t GetInt(std::string_view key, int32_t defaultValue = 0) const = 0;
  virtual std::string GetString(std::string_view key, std::string_view defaultValue = "") const = 0;
  virtual std::optional<StoreValue> Get(std::string_view key) const = 0;
  virtual void SetInt(std::string_view key, int32_t value) = 0;
  virtual void SetString(std::string_view key, std::string_view value) = 0;
  virtual void DeleteKey(std::string_view key) = 0;
  virtual void DeleteAll() = 0;
  // Every key with its value, sorted by key.
  virtual std::vector<std::pair<std::string, StoreValue>> All() const = 0;
  // What the open had to mend, for the person running it ("" when nothing): a damaged file
  // moved aside, and what of it was carried over.
  virtual std::string openNotice() const { return {}; }

  // The installed store; asserts that one is installed.
  static LocalStore& Get();
  static bool Installed();
  // Takes ownership; replaces (and closes) any previous store. Null uninstalls.
  static void Install(std::unique_ptr<LocalStore> store);
};

// In memory, for unit tests.
std::unique_ptr<LocalStore> MakeMemoryStore();
// SQLite file in the data folder (created when missing). A damaged file is moved aside, a new
// store holds every row of it that still reads correctly, and openNotice() says so. A file that
// is not a store of ours is moved aside too, and the open throws engine::Error naming where it
// went.
//
// One connection per file in the process (a second open of the same file throws). Each write is
// its own transaction, committed before the call returns; the journal is synced at checkpoints
// and at close (a power loss may lose the last writes, never the file; a new, empty file is made
// without syncs, and one a power loss damaged is moved aside and made again). A write the file
// refuses (disk full, I/O error) is kept in memory, reported once (the runtime's error log), and
// written again with the next write and when the store closes. Reads come from a copy of the
// table made at open. Use it from the main thread.
std::unique_ptr<LocalStore> OpenSqliteStore(const std::string& path);

struct SqliteStoreOptions {
  // A simulated disk: the bytes the file may still grow by, asked before each write (none: no
  // limit). Beyond them SQLite refuses the write as a full disk does.
  std::function<std::optional<int64_t>()> freeBytes;
};
std::unique_ptr<LocalStore> OpenSqliteStore(const std::string& path, SqliteStoreOptions options);

}  // namespace engine
