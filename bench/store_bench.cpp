// The cache clean-up tests 1,501 "bundlekey" keys at a time; it must take under 1 ms on a store
// of a realistic size (the profile, the answers, the statistics and a few hundred package records).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/local_store.h"

using namespace engine;

namespace {

constexpr int kKeyTests = 1501;

void Fill(LocalStore& s, int packageRecords) {
  for (const char* k : {"USERNAME", "LASTNAME", "EMAIL", "SPECIALITY", "COUNTRY", "APP_REGISTRO_DATE", "SAVEDLANGUAGE",
                        "Q3", "Q4", "Q5", "Q61", "Q62", "Q63", "username", "email", "mission", "country"})
    s.SetString(k, "some text of a usual length");
  for (const char* k : {"DEVICELOCALE", "GUIDESHOWNUM", "CV_DIRECTO_CONTENT", "SAVED_VIDEO_NUMBER", "IS_SUBTITLE_ON",
                        "Q1H", "Q2H", "Q7H", "Q8H", "Q3A", "Q4A", "Q5A", "Q61A", "Q62A", "Q63A", "Tip_Visit_Num",
                        "Tips_Enabled", "Is_Already_Visited_VR", "PROGRESSED_VIDEO_NUM", "isVRPlatform", "deviceLang"})
    s.SetInt(k, 1);
  for (int i = 0; i < packageRecords; ++i)
    s.SetString("bundlekey" + std::to_string(i), "content_package_" + std::to_string(i) + "_0123456789abcdef");
}

class TempStore {
 public:
  explicit TempStore(int packageRecords) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ward360-bench-XXXXXX").string();
    dir_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
    store_ = OpenSqliteStore(dir_ + "/store.sqlite3");
    Fill(*store_, packageRecords);
  }
  ~TempStore() {
    store_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  LocalStore& store() { return *store_; }

 private:
  std::string dir_;
  std::unique_ptr<LocalStore> store_;
};

// The clean-up's loop as it runs: the key is built each time, as the caller does.
void BM_SqliteKeyTests(benchmark::State& state) {
  TempStore t(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    int found = 0;
    for (int i = 0; i < kKeyTests; ++i) found += t.store().HasKey("bundlekey" + std::to_string(i));
    benchmark::DoNotOptimize(found);
  }
  state.counters["keys"] = static_cast<double>(t.store().All().size());
}
// 400 package records is a device with a long history; 1,501 is every key of the scan present.
BENCHMARK(BM_SqliteKeyTests)->Arg(400)->Arg(1501)->Unit(benchmark::kMicrosecond);

void BM_SqliteKeyTestsPrebuiltKeys(benchmark::State& state) {
  TempStore t(static_cast<int>(state.range(0)));
  std::vector<std::string> keys;
  for (int i = 0; i < kKeyTests; ++i) keys.push_back("bundlekey" + std::to_string(i));
  for (auto _ : state) {
    int found = 0;
    for (auto& k : keys) found += t.store().HasKey(k);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_SqliteKeyTestsPrebuiltKeys)->Arg(400)->Unit(benchmark::kMicrosecond);

// One durable write, for scale: each is committed and synced before it returns.
void BM_SqliteWrite(benchmark::State& state) {
  TempStore t(400);
  int i = 0;
  for (auto _ : state) t.store().SetInt("SAVED_VIDEO_NUMBER", ++i);
}
BENCHMARK(BM_SqliteWrite)->Unit(benchmark::kMicrosecond);

}  // namespace
