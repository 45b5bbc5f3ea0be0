// The durable store: one SQLite file, one connection for the whole process, WAL journal, so every
// write is in the file when its call returns and a kill of the process at any moment loses
// nothing that was written. The journal is synced at checkpoints and at close, not at each write
// (synchronous=NORMAL): a power loss may take the last writes before a checkpoint, never the
// file's consistency, and a write costs no disk flush (several milliseconds on a phone). Reads come from a copy of the table loaded at open: the cache
// clean-up tests 1,501 keys at a time.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/engine/registry.h"
#include "platform/engine/runtime.h"
#include "platform/local_store.h"

namespace engine {

namespace {

namespace fs = std::filesystem;

constexpr int32_t kApplicationId = 0x77333630;  // "w360" in the file header: marks our files
constexpr int kLayoutVersion = 1;
constexpr const char* kSqliteMagic = "SQLite format 3";  // 16 bytes with its terminating zero

constexpr const char* kCreateTable =
    "CREATE TABLE store_entries ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " type TEXT NOT NULL CHECK (type IN ('int', 'string')),"
    " value NOT NULL"
    ") WITHOUT ROWID";

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Files opened by this process: a second connection to one of them would bypass the first one's
// copy of the table.
std::mutex g_openMutex;
std::set<std::string> g_openFiles;

class OpenClaim {
 public:
  OpenClaim(const std::string& path, const std::string& canonical) : canonical_(canonical) {
    std::lock_guard lock(g_openMutex);
    if (!g_openFiles.insert(canonical_).second)
      throw Error("local store " + Quoted(path) + " is already open in this process; use the installed store");
  }
  ~OpenClaim() {
    std::lock_guard lock(g_openMutex);
    g_openFiles.erase(canonical_);
  }
  OpenClaim(const OpenClaim&) = delete;
  OpenClaim& operator=(const OpenClaim&) = delete;

 private:
  std::string canonical_;
};

// What is wrong with a file found at the store's path.
enum class Problem { None, NotADatabase, Damaged, Foreign, InUse, Other };

struct Failure {
  Problem problem;
  std::string what;
};

Problem ProblemOf(int rc) {
  switch (rc & 0xff) {
    case SQLITE_NOTADB: return Problem::NotADatabase;
    case SQLITE_CORRUPT: return Problem::Damaged;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return Problem::InUse;
    default: return Problem::Other;
  }
}

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    if (rc != SQLITE_OK) throw Failure{ProblemOf(rc), sqlite3_errmsg(db)};
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return stmt_; }
  // One row of a query; false when done. Errors become a Failure.
  bool Next() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw Failure{ProblemOf(rc), sqlite3_errmsg(db_)};
  }
  std::string Text(int col) const {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

void Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string what = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    throw Failure{ProblemOf(rc), what};
  }
}

int64_t QueryInt(sqlite3* db, const char* sql) {
  Statement s(db, sql);
  return s.Next() ? sqlite3_column_int64(s.get(), 0) : 0;
}

std::string QueryText(sqlite3* db, const char* sql) {
  Statement s(db, sql);
  return s.Next() ? s.Text(0) : std::string();
}

// A file of non-zero size that does not start with the SQLite header is not a database; SQLite
// itself would only say so at the first read.
bool HasSqliteHeader(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[16] = {};
  in.read(head, sizeof head);
  return in.gcount() == sizeof head && std::string_view(head, sizeof head) == std::string_view(kSqliteMagic, 16);
}

std::string Timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm lt{};
  localtime_r(&now, &lt);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &lt);
  return buf;
}

// Moves the file (with its journal) out of the way so that the next open starts a new store
// while the old one stays for inspection or recovery. Returns where it went.
std::string MoveAside(const std::string& path, const char* tag) {
  std::string base = path + "." + tag + "-" + Timestamp();
  std::string target = base;
  std::error_code ec;
  for (int n = 1; fs::exists(target, ec) || fs::exists(target + "-wal", ec); ++n) target = base + "-" + std::to_string(n);
  fs::rename(path, target, ec);
  if (ec) throw Error("local store " + Quoted(path) + " could not be moved aside to " + Quoted(target) + ": " + ec.message());
  for (const char* journal : {"-wal", "-journal"})
    if (fs::exists(path + journal, ec)) fs::rename(path + journal, target + journal, ec);
  fs::remove(path + "-shm", ec);  // derived from the journal; rebuilt when needed
  return target;
}

using Cache = std::map<std::string, StoreValue, std::less<>>;

// A damaged file was moved aside: what was wrong, and where it went.
struct MovedAside {
  std::string what, moved;
};

// The rows of a moved-aside store that still read correctly, and how many did not.
std::vector<std::pair<std::string, StoreValue>> Salvage(const std::string& path, int& unreadable) {
  std::vector<std::pair<std::string, StoreValue>> rows;
  unreadable = 0;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    return rows;
  }
  try {
    Statement s(db, "SELECT key, type, value FROM store_entries");
    while (s.Next()) {
      std::string key = s.Text(0), type = s.Text(1);
      int storage = sqlite3_column_type(s.get(), 2);
      int64_t v = storage == SQLITE_INTEGER ? sqlite3_column_int64(s.get(), 2) : 0;
      if (type == "int" && storage == SQLITE_INTEGER && v >= INT32_MIN && v <= INT32_MAX)
        rows.emplace_back(std::move(key), static_cast<int32_t>(v));
      else if (type == "string" && storage == SQLITE_TEXT)
        rows.emplace_back(std::move(key), s.Text(2));
      else
        ++unreadable;
    }
  } catch (const Failure&) {
    // The rest of the table cannot be read: what came before it is kept.
  }
  sqlite3_close_v2(db);
  return rows;
}

class SqliteStore final : public LocalStore {
 public:
  SqliteStore(std::string path, const std::string& canonical, SqliteStoreOptions options)
      : path_(std::move(path)), claim_(path_, canonical), options_(std::move(options)) {
    try {
      Open();
    } catch (const MovedAside& m) {
      // The run goes on with a new store holding every row of the old one that still reads.
      int unreadable = 0;
      auto rows = Salvage(m.moved, unreadable);
      cache_.clear();  // what the refused file's load had read
      try {
        Open();
      } catch (const MovedAside& again) {
        throw Error("local store " + Quoted(path_) + " " + again.what + " even when made anew; it was moved aside to " +
                    Quoted(again.moved));
      }
      try {
        Exec(db_, "BEGIN IMMEDIATE");  // one sync for all of them
        for (auto& [key, value] : rows) {
          if (auto* i = std::get_if<int32_t>(&value)) SetInt(key, *i);
          else SetString(key, std::get<std::string>(value));
        }
        Exec(db_, "COMMIT");
      } catch (const Failure& f) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw Error("local store " + Quoted(path_) + ": the keys of the damaged file could not be carried over: " +
                    f.what);
      }
      notice_ = "local store " + Quoted(path_) + " " + m.what + "; it was moved aside to " + Quoted(m.moved) +
                " and a new store holds the " + std::to_string(rows.size()) +
                (rows.size() == 1 ? " key" : " keys") + " that still read correctly" +
                (unreadable > 0 ? " (" + std::to_string(unreadable) + " could not be read)" : "");
    }
  }

  ~SqliteStore() override {
    // At quit, a last try for what could not be written.
    if (!pending_.empty() || pendingDeleteAll_) {
      if (auto e = WritePending(); !e.empty())
        std::fprintf(stderr, "local store %s: %zu changes were never written: %s\n", Quoted(path_).c_str(),
                     pending_.size() + (pendingDeleteAll_ ? 1 : 0), e.c_str());
    }
    Close();
  }

  std::string openNotice() const override { return notice_; }

  bool HasKey(std::string_view key) const override { return cache_.find(key) != cache_.end(); }
  int32_t GetInt(std::string_view key, int32_t d) const override {
    auto it = cache_.find(key);
    if (it == cache_.end()) return d;
    auto* i = std::get_if<int32_t>(&it->second);
    return i ? *i : d;
  }
  std::string GetString(std::string_view key, std::string_view d) const override {
    auto it = cache_.find(key);
    if (it == cache_.end()) return std::string(d);
    auto* s = std::get_if<std::string>(&it->second);
    return s ? *s : std::string(d);
  }
  std::optional<StoreValue> Get(std::string_view key) const override {
    auto it = cache_.find(key);
    if (it == cache_.end()) return std::nullopt;
    return it->second;
  }
  std::vector<std::pair<std::string, StoreValue>> All() const override { return {cache_.begin(), cache_.end()}; }

  void SetInt(std::string_view key, int32_t value) override {
    Put(key, value);
    Write(key, StoreValue(value));
  }
  void SetString(std::string_view key, std::string_view value) override {
    Put(key, std::string(value));
    Write(key, StoreValue(std::string(value)));
  }
  void DeleteKey(std::string_view key) override {
    auto it = cache_.find(key);
    if (it == cache_.end()) return;
    cache_.erase(it);
    Write(key, std::nullopt);
  }
  void DeleteAll() override {
    cache_.clear();
    pending_.clear();
    pendingDeleteAll_ = true;
    Retry();
  }

 private:
  void Open() {
    std::error_code ec;
    if (fs::exists(path_, ec) && !fs::is_regular_file(path_, ec))
      throw Error("local store " + Quoted(path_) + " is not a file");
    bool existed = fs::exists(path_, ec) && fs::file_size(path_, ec) > 0;
    if (existed && !HasSqliteHeader(path_)) Refuse({Problem::NotADatabase, "it does not start with the SQLite header"});

    int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
      std::string what = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      Close();
      throw Error("local store " + Quoted(path_) + " cannot be opened: " + what);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 1000);  // only another program holding the file waits here
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // Of this connection only, and before the first transaction. A new file is made in the WAL
    // journal at once and without flushes: until it holds a value a power loss can cost nothing
    // but the empty file, which is then made again. A file that was there keeps its journal
    // until it is known to be a ward360 store. A file that cannot take WAL fails the checks
    // below, which say why.
    if (!existed) {
      sqlite3_exec(db_, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
      sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    } else {
      sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    }
    try {
      CheckAndPrepare();
    } catch (const Failure& f) {
      Refuse(f);
    }
  }

  void CheckAndPrepare() {
    // The checks and the making of a new store are one transaction: a second program opening a
    // new file at the same moment waits, then finds a complete ward360 store, never a half-made
    // one that it would take for another application's. Identity is settled before anything is
    // written, so a foreign file is left as it was.
    Exec(db_, "BEGIN IMMEDIATE");
    try {
      std::string check = QueryText(db_, "PRAGMA quick_check(1)");
      if (check != "ok") {
        std::replace(check.begin(), check.end(), '\n', ' ');
        throw Failure{Problem::Damaged, "quick_check: " + check};
      }
      int64_t appId = QueryInt(db_, "PRAGMA application_id");
      int64_t version = QueryInt(db_, "PRAGMA user_version");
      int64_t objects = QueryInt(db_, "SELECT count(*) FROM sqlite_schema");
      bool fresh = appId == 0 && version == 0 && objects == 0;
      if (!fresh) CheckLayout(appId, version);
      if (fresh) {
        Exec(db_, kCreateTable);
        Exec(db_, ("PRAGMA application_id=" + std::to_string(kApplicationId)).c_str());
        Exec(db_, ("PRAGMA user_version=" + std::to_string(kLayoutVersion)).c_str());
      }
      Exec(db_, "COMMIT");
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    if (QueryText(db_, "PRAGMA journal_mode=WAL") != "wal")
      throw Failure{Problem::Other, "the WAL journal is not available on this file system"};
    Exec(db_, "PRAGMA synchronous=NORMAL");
    Load();
    upsert_ = Prepare(
        "INSERT INTO store_entries (key, type, value) VALUES (?1, ?2, ?3)"
        " ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value");
    delete_ = Prepare("DELETE FROM store_entries WHERE key = ?1");
    deleteAll_ = Prepare("DELETE FROM store_entries");
  }

  void CheckLayout(int64_t appId, int64_t version) {
    if (appId == 0) throw Failure{Problem::Foreign, "it is a SQLite database without the mark of a ward360 store"};
    if (appId != kApplicationId) {
      char id[16];
      std::snprintf(id, sizeof id, "0x%08x", static_cast<unsigned>(appId));
      throw Failure{Problem::Foreign, std::string("it is a SQLite database of another application (application id ") + id + ")"};
    }
    if (version != kLayoutVersion)
      throw Failure{Problem::Foreign, "it has a store layout of version " + std::to_string(version) +
                                          " that this version does not read (expected " + std::to_string(kLayoutVersion) + ")"};
    Statement cols(db_, "SELECT name FROM pragma_table_info('store_entries') ORDER BY cid");
    std::vector<std::string> names;
    while (cols.Next()) names.push_back(cols.Text(0));
    if (names != std::vector<std::string>{"key", "type", "value"})
      throw Failure{Problem::Damaged, "its table store_entries is missing or has other columns"};
  }

  void Load() {
    Statement rows(db_, "SELECT key, type, value FROM store_entries");
    while (rows.Next()) {
      std::string key = rows.Text(0), type = rows.Text(1);
      int storage = sqlite3_column_type(rows.get(), 2);
      if (type == "int" && storage == SQLITE_INTEGER) {
        int64_t v = sqlite3_column_int64(rows.get(), 2);
        if (v < INT32_MIN || v > INT32_MAX)
          throw Failure{Problem::Damaged, "the integer under " + Quoted(key) + " is out of range"};
        cache_.emplace(std::move(key), static_cast<int32_t>(v));
      } else if (type == "string" && storage == SQLITE_TEXT) {
        cache_.emplace(std::move(key), rows.Text(2));
      } else {
        throw Failure{Problem::Damaged, "the value under " + Quoted(key) + " does not match its type " + Quoted(type)};
      }
    }
  }

  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    if (rc != SQLITE_OK) throw Failure{ProblemOf(rc), sqlite3_errmsg(db_)};
    return s;
  }

  // Refuses the file: damaged and foreign files are moved aside first, other failures (locked,
  // no permission, disk errors) leave the file where it is.
  [[noreturn]] void Refuse(const Failure& f) {
    if (db_) sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);  // change nothing of it
    Close();
    const char* tag = nullptr;
    std::string what;
    switch (f.problem) {
      case Problem::NotADatabase: tag = "damaged", what = "is not a SQLite database (" + f.what + ")"; break;
      case Problem::Damaged: tag = "damaged", what = "is damaged (" + f.what + ")"; break;
      case Problem::Foreign: tag = "foreign", what = "is not a ward360 store: " + f.what; break;
      case Problem::InUse:
        throw Error("local store " + Quoted(path_) + " is in use by another program (" + f.what + "); close it and start again");
      case Problem::None:
      case Problem::Other: throw Error("local store " + Quoted(path_) + " cannot be opened: " + f.what);
    }
    std::string moved = MoveAside(path_, tag);
    if (f.problem != Problem::Foreign) throw MovedAside{what, moved};
    throw Error("local store " + Quoted(path_) + " " + what + "; it was moved aside to " + Quoted(moved) +
                " and a new store will be made at the next start");
  }

  void Close() {
    for (auto** s : {&upsert_, &delete_, &deleteAll_}) {
      sqlite3_finalize(*s);
      *s = nullptr;
    }
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
  }

  static void BindText(sqlite3_stmt* s, int index, std::string_view text) {
    // Static: the statement runs and is reset before the text goes away.
    sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  }

  // Runs a write in its own transaction; it is committed (and synced) when this returns ""; else
  // the reason.
  std::string Run(sqlite3_stmt* s, const char* what, std::string_view key) {
    if (options_.freeBytes) {
      // As on a disk with that much room: the file may grow by so many pages and no more.
      // No room at all refuses even a change in place, whose journal needs room too.
      int64_t pages = 2147483646;  // SQLite's own bound
      if (auto bytes = options_.freeBytes()) {
        if (*bytes <= 0) {
          sqlite3_reset(s);
          sqlite3_clear_bindings(s);
          return std::string("could not ") + what + " " + Quoted(key) + ": " + sqlite3_errstr(SQLITE_FULL);
        }
        pages = QueryInt(db_, "PRAGMA page_count") + *bytes / QueryInt(db_, "PRAGMA page_size");
      }
      std::string limit = "PRAGMA max_page_count=" + std::to_string(pages);
      sqlite3_exec(db_, limit.c_str(), nullptr, nullptr, nullptr);
    }
    int rc = sqlite3_step(s);
    std::string err = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db_);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc != SQLITE_DONE) return std::string("could not ") + what + " " + Quoted(key) + ": " + err;
    return {};
  }

  std::string WriteOne(const std::string& key, const std::optional<StoreValue>& value) {
    if (!value) {
      BindText(delete_, 1, key);
      return Run(delete_, "delete", key);
    }
    BindText(upsert_, 1, key);
    if (auto* i = std::get_if<int32_t>(&*value)) {
      BindText(upsert_, 2, "int");
      sqlite3_bind_int(upsert_, 3, *i);
    } else {
      BindText(upsert_, 2, "string");
      BindText(upsert_, 3, std::get<std::string>(*value));
    }
    return Run(upsert_, "write", key);
  }

  // Writes what is waiting, oldest first; stops at the first failure.
  std::string WritePending() {
    if (pendingDeleteAll_) {
      if (auto e = Run(deleteAll_, "delete", "every key"); !e.empty()) return e;
      pendingDeleteAll_ = false;
    }
    while (!pending_.empty()) {
      auto& [key, value] = pending_.front();
      if (auto e = WriteOne(key, value); !e.empty()) return e;
      pending_.erase(pending_.begin());
    }
    return {};
  }

  // A write the file refuses (a full disk, an I/O error) does not end the run: the value stays
  // in memory, is written again with the next write and at quit, and the failure is reported
  // once until writing works again.
  void Write(std::string_view key, std::optional<StoreValue> value) {
    std::erase_if(pending_, [&](const auto& p) { return p.first == key; });
    pending_.emplace_back(std::string(key), std::move(value));
    Retry();
  }
  void Retry() {
    std::string e = WritePending();
    if (e.empty()) {
      reported_ = false;
      return;
    }
    if (reported_) return;
    reported_ = true;
    std::string msg = "local store " + Quoted(path_) + ": " + e +
                      "; the value is kept in memory and written again with the next change and at quit";
    if (Runtime::Exists()) Runtime::Current().LogError(msg);
    else std::fprintf(stderr, "%s\n", msg.c_str());
  }

  void Put(std::string_view key, StoreValue v) {
    auto it = cache_.find(key);
    if (it == cache_.end()) cache_.emplace(std::string(key), std::move(v));
    else it->second = std::move(v);
  }

  std::string path_;
  OpenClaim claim_;
  SqliteStoreOptions options_;
  std::string notice_;
  // Changes the file refused, oldest first (no value: a deletion), and a refused DeleteAll
  // before them.
  std::vector<std::pair<std::string, std::optional<StoreValue>>> pending_;
  bool pendingDeleteAll_ = false;
  bool reported_ = false;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* deleteAll_ = nullptr;
  Cache cache_;
};

}  // namespace

std::unique_ptr<LocalStore> OpenSqliteStore(const std::string& path) { return OpenSqliteStore(path, {}); }

std::unique_ptr<LocalStore> OpenSqliteStore(const std::string& path, SqliteStoreOptions options) {
  if (path.empty()) throw Error("local store: no file path given");
  fs::path p(path);
  std::error_code ec;
  if (p.has_parent_path()) {
    fs::create_directories(p.parent_path(), ec);
    if (ec) throw Error("local store " + Quoted(path) + ": its folder cannot be made: " + ec.message());
  }
  auto canonical = fs::weakly_canonical(p, ec);
  return std::make_unique<SqliteStore>(path, ec ? fs::absolute(p).string() : canonical.string(), std::move(options));
}

}  // namespace engine
