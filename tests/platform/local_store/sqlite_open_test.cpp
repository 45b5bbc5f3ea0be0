// Opening the SQLite store: new files are made, ours are read, and anything else is refused with
// a clear message after being moved aside, never silently replaced by an empty store.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>

#include "platform/engine/registry.h"
#include "platform/engine/runtime.h"
#include "platform/local_store.h"
#include "tests/platform/local_store/temp_dir.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Runs statements on a connection of its own, going around the store. A failed ASSERT leaves only
// this helper, so callers that must stop have to check for a fatal failure themselves.
void Sql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  std::string msg = err ? err : "";
  sqlite3_free(err);
  // Closed before the result is checked, so a failed statement does not leave the file open.
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << msg;
}

// Gives the first column of the first row, or -1 when no row comes back. The connection is
// read-only, so a check cannot create or change the file.
int64_t SqlInt(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
  int64_t v = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
  sqlite3_finalize(s);
  sqlite3_close(db);
  return v;
}

// A store of ours with enough keys to span many pages; closed, so it is all in the main file.
void MakeFullStore(const std::string& path) {
  auto s = OpenSqliteStore(path);
  // The values alone take 80,000 bytes, about 20 pages of 4096. Each one repeats a letter chosen
  // by its index, so bundlekey4 is 200 times 'e'.
  for (int i = 0; i < 400; ++i) s->SetString("bundlekey" + std::to_string(i), std::string(200, 'a' + i % 26));
}

// The table as the store lays it out, so that the cases using it differ from a real store only in
// their mark or version.
const char* kOurTable =
    "CREATE TABLE store_entries (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value NOT NULL) WITHOUT ROWID;";

struct RefusedCase {
  const char* name;
  std::function<void(const std::string& path)> make;
  const char* reason;  // in the message
  const char* tag;     // of the moved-aside name
};

// The data folder does not exist at first; a test that writes the file without the store must
// create the folder itself.
class SqliteOpenTest : public ::testing::Test {
 protected:
  testutil::TempDir dir;
  std::string path = dir / "data/store.sqlite3";
};

TEST_F(SqliteOpenTest, AMissingFileAndFolderAreMadeAndMarkedAsOurs) {
  std::string nested = dir / "a/b/store.sqlite3";
  {
    auto s = OpenSqliteStore(nested);
    s->SetInt("x", 1);
  }
  // The same number appears in decimal as 1999844912 in the refused cases below.
  EXPECT_EQ(SqlInt(nested, "PRAGMA application_id"), 0x77333630);
  EXPECT_EQ(SqlInt(nested, "SELECT count(*) FROM store_entries"), 1);
  EXPECT_EQ(OpenSqliteStore(nested)->GetInt("x"), 1);
}

TEST_F(SqliteOpenTest, EveryWriteIsInTheFileWhenTheCallReturns) {
  auto s = OpenSqliteStore(path);
  s->SetString("APP_REGISTRO_DATE", "2026-01-02 03:04");
  s->SetInt("GUIDESHOWNUM", 3);
  s->DeleteKey("GUIDESHOWNUM");
  // Read through another connection while the store is still open.
  EXPECT_EQ(SqlInt(path, "SELECT count(*) FROM store_entries WHERE key = 'APP_REGISTRO_DATE'"), 1);
  EXPECT_EQ(SqlInt(path, "SELECT count(*) FROM store_entries"), 1);
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  // WAL mode is recorded in the database file, so a separate connection can read which mode the
  // store chose.
  sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
  sqlite3_finalize(st);
  sqlite3_close(db);
}

TEST_F(SqliteOpenTest, EmptyFilesAndEmptyDatabasesBecomeStores) {
  for (bool sqliteEmpty : {false, true}) {
    SCOPED_TRACE(sqliteEmpty);
    fs::create_directories(fs::path(path).parent_path());
    // On the second pass this removes the store made by the first, so both kinds of empty file
    // start from nothing.
    fs::remove(path);
    if (sqliteEmpty) Sql(path, "PRAGMA user_version=0;");  // a database file with nothing in it
    else testutil::WriteFile(path, "");
    {
      auto s = OpenSqliteStore(path);
      EXPECT_TRUE(s->All().empty());
      s->SetInt("x", 2);
    }
    EXPECT_EQ(OpenSqliteStore(path)->GetInt("x"), 2);
  }
}

// Each case makes one unusable file and opens it. A damaged file is replaced by a new store that
// reports it through openNotice; a foreign one makes the open throw. In both cases the old file
// must survive under the name given in the message.
TEST_F(SqliteOpenTest, RefusedFilesAreMovedAsideAndNamedInTheMessage) {
  const std::vector<RefusedCase> cases = {
      {"text file", [](auto& p) { testutil::WriteFile(p, "USERNAME=Ana\nEMAIL=ana@example.org\n"); },
       "is not a SQLite database", "damaged"},
      {"short file", [](auto& p) { testutil::WriteFile(p, "SQLite"); }, "is not a SQLite database", "damaged"},
      {"random bytes", [](auto& p) {
         std::string bytes(8192, '\0');
         // A fixed pattern, the same on each run. Its first byte is 13, so it cannot pass for the
         // header of a SQLite file, which begins with 'S'.
         for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919 + 13) % 251);
         testutil::WriteFile(p, bytes);
       }, "is not a SQLite database", "damaged"},
      {"another application's database", [](auto& p) {
         Sql(p, "CREATE TABLE people (name TEXT); INSERT INTO people VALUES ('Ana');");
       }, "without the mark of a ward360 store", "foreign"},
      {"another application id", [](auto& p) { Sql(p, std::string(kOurTable) + "PRAGMA application_id=1234;"); },
       "another application (application id 0x000004d2)", "foreign"},
      {"a later layout", [](auto& p) {
         // The table and the mark are right and only the version is higher, so the refusal must
         // come from the version check.
         Sql(p, std::string(kOurTable) + "PRAGMA application_id=1999844912; PRAGMA user_version=2;");
       }, "layout of version 2", "foreign"},
      {"our mark without our table", [](auto& p) {
         Sql(p, "CREATE TABLE other (a); PRAGMA application_id=1999844912; PRAGMA user_version=1;");
       }, "table store_entries is missing", "damaged"},
      {"a value that does not match its type", [](auto& p) {
         MakeFullStore(p);
         Sql(p, "UPDATE store_entries SET value = 'text' WHERE key = 'bundlekey3'; UPDATE store_entries SET type = 'int' WHERE key = 'bundlekey3';");
       }, "the value under \"bundlekey3\" does not match", "damaged"},
      {"overwritten pages", [](auto& p) {
         MakeFullStore(p);
         std::string bytes = testutil::ReadFile(p);
         ASSERT_GT(bytes.size(), 6 * 4096u);
         // Overwrites the third to fifth pages and leaves the first intact, so the file still
         // carries the store's mark and the damage shows only when its content is read. The size
         // check above keeps the range inside the file.
         for (size_t i = 2 * 4096; i < 5 * 4096; ++i) bytes[i] = static_cast<char>(i * 31);
         testutil::WriteFile(p, bytes);
       }, "is damaged", "damaged"},
      {"truncated file", [](auto& p) {
         MakeFullStore(p);
         // Keeps only the first three pages, so the header is still valid while most of the rows
         // are gone.
         fs::resize_file(p, 3 * 4096);
       }, "is damaged", "damaged"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::TempDir caseDir;
    std::string p = caseDir / "store.sqlite3";
    c.make(p);
    // An ASSERT that fails inside make returns from the lambda alone; without this check the loop
    // would go on with a half-made file.
    if (::testing::Test::HasFatalFailure()) return;
    // Taken after the file is made and before it is opened, to prove later that moving it aside
    // changed no byte.
    std::string before = testutil::ReadFile(p);
    std::string message;
    const bool damaged = std::string(c.tag) == "damaged";
    try {
      // A damaged file: the open goes on with a new store and says what it did.
      auto store = OpenSqliteStore(p);
      message = store->openNotice();
      EXPECT_TRUE(damaged) << "opened";
      // A foreign file that opened has already failed the line above and has no message to check.
      if (!damaged) continue;
    } catch (const Error& e) {
      EXPECT_FALSE(damaged) << e.what();
      message = e.what();
    }
    EXPECT_NE(message.find("\"" + p + "\" "), std::string::npos) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    std::string prefix = p + "." + c.tag + "-";
    auto at = message.find("moved aside to \"" + prefix);
    ASSERT_NE(at, std::string::npos) << message;
    // The words "moved aside to" with the spaces and the opening quote are 16 characters, so the
    // name starts at at + 16 and runs to the next quote.
    std::string moved = message.substr(at + 16, message.find('"', at + 16) - at - 16);
    EXPECT_EQ(fs::exists(p), damaged) << "a new store in its place only when the run goes on";
    EXPECT_EQ(testutil::ReadFile(moved), before) << "the refused file is kept as it was";
    // The next start gets a store (new, or what was carried over) and leaves the old file alone.
    auto fresh = OpenSqliteStore(p);
    // An empty notice shows that the replacement is itself a sound store and that the damage is
    // reported only once.
    EXPECT_EQ(fresh->openNotice(), "");
    // Checked for foreign files only, since a damaged store may have carried rows over.
    if (!damaged) {
      EXPECT_TRUE(fresh->All().empty());
    }
    EXPECT_TRUE(fs::exists(moved));
  }
}

TEST_F(SqliteOpenTest, ADamagedStoreKeepsEveryRowThatStillReads) {
  MakeFullStore(path);
  // Makes 403 rows, two of them unreadable: bundlekey3 holds text under the type int, and BIG is 2
  // to the power 32, too large for a 32-bit int. That leaves 399 of the original keys plus EMAIL
  // and LEVEL, 401 in all.
  Sql(path, "UPDATE store_entries SET type = 'int' WHERE key = 'bundlekey3';"
            "INSERT INTO store_entries VALUES ('EMAIL', 'string', 'josé@correo.es'), ('LEVEL', 'int', 7),"
            " ('BIG', 'int', 4294967296);");
  auto store = OpenSqliteStore(path);
  EXPECT_NE(store->openNotice().find("a new store holds the 401 keys that still read correctly (2 could not be read)"),
            std::string::npos)
      << store->openNotice();
  EXPECT_EQ(store->All().size(), 401u);
  EXPECT_FALSE(store->HasKey("bundlekey3"));
  EXPECT_FALSE(store->HasKey("BIG"));
  EXPECT_EQ(store->GetString("EMAIL"), "josé@correo.es");
  EXPECT_EQ(store->GetInt("LEVEL"), 7);
  EXPECT_EQ(store->GetString("bundlekey4"), std::string(200, 'a' + 4));
  // The store must be closed first, because a second open of the same file within one process is
  // refused.
  store.reset();
  // Carried over for good: the next open reads it all back.
  EXPECT_EQ(OpenSqliteStore(path)->All().size(), 401u);
}

TEST_F(SqliteOpenTest, AWriteTheDiskRefusesIsKeptAndWrittenWithTheNextOneOrAtClose) {
  std::optional<int64_t> free;  // no limit
  SqliteStoreOptions o;
  // The store asks this for the free space, and the lambda reads the variable by reference, so the
  // test can fill and empty the disk between two writes.
  o.freeBytes = [&] { return free; };
  Runtime rt;
  std::vector<std::string> errors;
  rt.SetLogOutput([&](std::string_view m, bool error) {
    if (error) errors.emplace_back(m);
  });
  {
    auto store = OpenSqliteStore(path, o);
    store->SetString("USERNAME", "Ana");
    free = 0;  // the disk is full
    store->SetString("PROFILE", std::string(20000, 'p'));
    // A second write while the disk is full also stays in memory, but adds no error line: a run of
    // failures is reported once.
    store->SetInt("LEVEL", 2);
    EXPECT_EQ(store->GetString("PROFILE"), std::string(20000, 'p')) << "kept in memory";
    EXPECT_EQ(store->GetInt("LEVEL"), 2);
    ASSERT_EQ(errors.size(), 1u) << "reported once";
    EXPECT_NE(errors[0].find("could not write \"PROFILE\""), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("kept in memory"), std::string::npos) << errors[0];
    // Space again: the next write takes what waited with it.
    free.reset();
    store->SetInt("VISITS", 1);
    // The four rows are USERNAME, PROFILE, LEVEL and VISITS, so the one successful write also
    // brought the two that were waiting.
    EXPECT_EQ(SqlInt(path, "SELECT count(*) FROM store_entries"), 4);
    // Full again, and the store closes (as at quit) once there is space.
    free = 1000;
    store->SetString("NOTES", std::string(20000, 'n'));
    EXPECT_EQ(errors.size(), 2u) << "a new failure after writing worked is reported again";
    // No write follows, so NOTES can reach the file only when the store closes at the end of this
    // block.
    free.reset();
  }
  auto reopened = OpenSqliteStore(path);
  EXPECT_EQ(reopened->GetString("NOTES"), std::string(20000, 'n'));
  EXPECT_EQ(reopened->GetString("PROFILE"), std::string(20000, 'p'));
  EXPECT_EQ(reopened->GetInt("LEVEL"), 2);
}

TEST_F(SqliteOpenTest, FilesRefusedWithinOneSecondGetTheirOwnNames) {
  fs::create_directories(fs::path(path).parent_path());
  std::vector<std::string> messages;
  for (int i = 0; i < 2; ++i) {
    testutil::WriteFile(path, "not a database " + std::to_string(i));
    // The store is a temporary that closes at the end of this statement, which lets the next pass
    // overwrite the file and open it again.
    messages.push_back(OpenSqliteStore(path)->openNotice());
  }
  ASSERT_EQ(messages.size(), 2u);
  // The messages quote the new names, so equal messages would mean that the second file took the
  // name of the first.
  EXPECT_NE(messages[0], messages[1]);
  int kept = 0;
  // Counts by prefix, which leaves out the new store that stands at the original path.
  for (auto& e : fs::directory_iterator(fs::path(path).parent_path()))
    kept += e.path().filename().string().rfind("store.sqlite3.damaged-", 0) == 0;
  EXPECT_EQ(kept, 2);
}

TEST_F(SqliteOpenTest, AFolderInThePlaceOfTheFileIsRefusedAndLeftAlone) {
  fs::create_directories(path);
  try {
    OpenSqliteStore(path);
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("is not a file"), std::string::npos) << e.what();
  }
  // Unlike a damaged file, a folder is not moved aside; it stays where it was.
  EXPECT_TRUE(fs::is_directory(path));
}

TEST_F(SqliteOpenTest, AStoreStillInUseByAnotherProgramIsNotMovedAside) {
  { OpenSqliteStore(path)->SetInt("x", 1); }
  // A raw connection stands in for the other program, because the store's own check would refuse a
  // second store in this process with a different message.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  // In WAL mode BEGIN EXCLUSIVE alone still lets others read; the exclusive locking mode is what
  // shuts them out.
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
  try {
    OpenSqliteStore(path);
    ADD_FAILURE() << "opened";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("is in use by another program"), std::string::npos) << e.what();
  }
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  // In exclusive locking mode the lock can outlast the rollback, so the connection must be closed
  // before the store can open.
  sqlite3_close(other);
  // The old value is still there, so the busy file was neither moved nor replaced.
  EXPECT_EQ(OpenSqliteStore(path)->GetInt("x"), 1);
}

}  // namespace
