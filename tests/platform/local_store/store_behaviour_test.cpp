// What every store does, on the memory store and on the SQLite file.
#include <gtest/gtest.h>

#include <climits>

#include "platform/local_store.h"
#include "tests/platform/local_store/temp_dir.h"

using namespace engine;

namespace {

// Reopened() reads durable at compile time: false means the same object is handed back, so the
// test checks the live contents. Open takes the folder unused, so that both kinds can be called
// alike.
struct MemoryKind {
  static constexpr bool durable = false;
  std::unique_ptr<LocalStore> Open(const testutil::TempDir&) { return MakeMemoryStore(); }
};
// Open builds the same path each time, so a second Open on one folder finds what the first one
// wrote.
struct SqliteKind {
  static constexpr bool durable = true;
  std::unique_ptr<LocalStore> Open(const testutil::TempDir& dir) { return OpenSqliteStore(dir / "store.sqlite3"); }
};

template <class Kind>
class StoreBehaviourTest : public ::testing::Test {
 protected:
  // The order of these members matters: store is initialised from dir and kind, and is destroyed
  // before dir removes the folder with the file in it.
  testutil::TempDir dir;
  Kind kind;
  std::unique_ptr<LocalStore> store = kind.Open(dir);
  // The SQLite store is read again from its file; the memory store is itself.
  LocalStore& Reopened() {
    if constexpr (Kind::durable) {
      // The old store is destroyed before the file is opened again; assigning directly would open
      // the second while the first still held it. References taken from *store earlier dangle
      // after this, so tests go on with the returned one.
      store.reset();
      store = kind.Open(dir);
    }
    return *store;
  }
};

using Kinds = ::testing::Types<MemoryKind, SqliteKind>;
// The result becomes the suffix of the suite name, as in StoreBehaviourTest/Memory. Anything but
// MemoryKind is named Sqlite, so a third kind needs its own branch.
class KindNames {
 public:
  template <class T>
  static std::string GetName(int) {
    return std::is_same_v<T, MemoryKind> ? "Memory" : "Sqlite";
  }
};
TYPED_TEST_SUITE(StoreBehaviourTest, Kinds, KindNames);

TYPED_TEST(StoreBehaviourTest, AbsentKeysGiveTheDefaults) {
  auto& s = *this->store;
  EXPECT_FALSE(s.HasKey("USERNAME"));
  EXPECT_EQ(s.GetInt("USERNAME"), 0);
  EXPECT_EQ(s.GetInt("USERNAME", 7), 7);
  EXPECT_EQ(s.GetString("USERNAME"), "");
  EXPECT_EQ(s.GetString("USERNAME", "x"), "x");
  EXPECT_EQ(s.Get("USERNAME"), std::nullopt);
  EXPECT_TRUE(s.All().empty());
}

TYPED_TEST(StoreBehaviourTest, EachKeyHoldsOneTypeAndReadingTheOtherGivesTheDefault) {
  auto& s = *this->store;
  s.SetInt("n", 42);
  s.SetString("s", "hello");
  s.SetInt("t", 1);
  s.SetString("t", "now a string");  // a write replaces value and type
  auto& r = this->Reopened();
  EXPECT_EQ(r.GetInt("n"), 42);
  EXPECT_EQ(r.GetString("n", "d"), "d");
  EXPECT_EQ(r.GetString("s"), "hello");
  EXPECT_EQ(r.GetInt("s", -1), -1);
  EXPECT_EQ(r.Get("t"), std::optional<StoreValue>(std::string("now a string")));
  EXPECT_EQ(r.GetInt("t", 5), 5);
  EXPECT_TRUE(r.HasKey("t"));
}

TYPED_TEST(StoreBehaviourTest, KeysAndValuesAreDataWhateverTheyContain) {
  // The explicit length 10 counts three letters, the zero byte and six letters; without it the
  // string would end at "nul".
  const std::vector<std::string> keys = {
      "",
      "plain",
      "'; DROP TABLE store_entries; --",
      "quote\" and 'apostrophe'",
      "%_ wildcards _%",
      "中文 Español",
      std::string("nul\0inside", 10),
      std::string(10000, 'k'),
  };
  auto& s = *this->store;
  for (size_t i = 0; i < keys.size(); ++i) {
    s.SetString(keys[i], keys[i] + "|value");
    s.SetInt(keys[i] + "#", static_cast<int32_t>(i));
  }
  s.SetInt("min", INT32_MIN);
  s.SetInt("max", INT32_MAX);
  auto& r = this->Reopened();
  for (size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.GetString(keys[i]), keys[i] + "|value");
    // The default is -1 because a default of 0 would let a missing key pass for index 0.
    EXPECT_EQ(r.GetInt(keys[i] + "#", -1), static_cast<int32_t>(i));
  }
  EXPECT_EQ(r.GetInt("min"), INT32_MIN);
  EXPECT_EQ(r.GetInt("max"), INT32_MAX);
  EXPECT_FALSE(r.HasKey("nul"));  // the key is not cut at the zero byte
  // Eight keys, each written twice, plus min and max make 18; fewer would mean that two keys had
  // merged.
  EXPECT_EQ(r.All().size(), keys.size() * 2 + 2);
}

TYPED_TEST(StoreBehaviourTest, AllIsSortedByKey) {
  auto& s = *this->store;
  // Written as b, a, c, so that insertion order cannot pass for sorted order.
  s.SetString("b", "2");
  s.SetInt("a", 1);
  s.SetInt("c", 3);
  auto all = this->Reopened().All();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], (std::pair<std::string, StoreValue>("a", 1)));
  EXPECT_EQ(all[1], (std::pair<std::string, StoreValue>("b", std::string("2"))));
  EXPECT_EQ(all[2].first, "c");
}

TYPED_TEST(StoreBehaviourTest, DeletionsLast) {
  auto& s = *this->store;
  s.SetInt("keep", 1);
  s.SetInt("gone", 2);
  s.DeleteKey("gone");
  s.DeleteKey("never there");
  auto& r = this->Reopened();
  EXPECT_FALSE(r.HasKey("gone"));
  EXPECT_TRUE(r.HasKey("keep"));
  r.DeleteAll();
  // On SQLite this replaces the store again and leaves s and r dangling, which is why the next
  // write goes through this->store.
  EXPECT_TRUE(this->Reopened().All().empty());
  this->store->SetInt("after", 3);  // usable after clearing
  EXPECT_EQ(this->Reopened().GetInt("after"), 3);
}

}  // namespace
