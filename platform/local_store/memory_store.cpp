// The store in memory, for unit tests.
#include <map>

#include "platform/local_store.h"

namespace engine {

namespace {

// Keeps both value types in one map, so a key holds one value of one type at a time. Nothing
// outlives the object.
class MemoryStore final : public LocalStore {
 public:
  bool HasKey(std::string_view key) const override { return values_.find(key) != values_.end(); }
  int32_t GetInt(std::string_view key, int32_t d) const override {
    auto it = values_.find(key);
    if (it == values_.end()) return d;
    // Null when the key holds a string; the caller then gets the default, with no conversion of
    // text such as "5".
    auto* i = std::get_if<int32_t>(&it->second);
    return i ? *i : d;
  }
  std::string GetString(std::string_view key, std::string_view d) const override {
    auto it = values_.find(key);
    if (it == values_.end()) return std::string(d);
    auto* s = std::get_if<std::string>(&it->second);
    return s ? *s : std::string(d);
  }
  std::optional<StoreValue> Get(std::string_view key) const override {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  void SetInt(std::string_view key, int32_t value) override { Put(key, value); }
  void SetString(std::string_view key, std::string_view value) override { Put(key, std::string(value)); }
  // Deleting an absent key does nothing.
  void DeleteKey(std::string_view key) override {
    auto it = values_.find(key);
    if (it != values_.end()) values_.erase(it);
  }
  void DeleteAll() override { values_.clear(); }
  // The map iterates in key order, which gives the sorted result the interface promises.
  std::vector<std::pair<std::string, StoreValue>> All() const override { return {values_.begin(), values_.end()}; }

 private:
  // Builds a key string only for a new key. Replacing may change the type: after SetInt and then
  // SetString on one key, GetInt returns its default.
  void Put(std::string_view key, StoreValue v) {
    auto it = values_.find(key);
    if (it == values_.end()) values_.emplace(std::string(key), std::move(v));
    else it->second = std::move(v);
  }
  // The transparent std::less<> lets find take a string_view without making a std::string first.
  std::map<std::string, StoreValue, std::less<>> values_;
};

}  // namespace

std::unique_ptr<LocalStore> MakeMemoryStore() { return std::make_unique<MemoryStore>(); }

}  // namespace engine
