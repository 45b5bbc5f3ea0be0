// The installed store, wrapped once so that every implementation's writes reach the trace.
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/engine/runtime.h"
#include "platform/engine/service_slot.h"
#include "platform/local_store.h"

namespace engine {

namespace {

// Does nothing without a runtime, so a store also works before one exists. The tracing test comes
// before the event is built, which spares the copies when nobody listens.
void TraceWrite(std::string_view key, const StoreValue& value) {
  if (!Runtime::Exists()) return;
  auto& rt = Runtime::Current();
  if (!rt.tracing()) return;
  if (auto* i = std::get_if<int32_t>(&value)) rt.Trace("store", {{"key", key}, {"value", static_cast<int64_t>(*i)}});
  else rt.Trace("store", {{"key", key}, {"value", std::get<std::string>(value)}});
}

// The event carries "deleted" in place of "value", which tells a removal from a write.
void TraceDelete(std::string_view key) {
  if (!Runtime::Exists()) return;
  auto& rt = Runtime::Current();
  if (rt.tracing()) rt.Trace("store", {{"key", key}, {"deleted", true}});
}

// Traces after the write returned, so the trace never shows a write that did not happen.
class TracedStore final : public LocalStore {
 public:
  explicit TracedStore(std::unique_ptr<LocalStore> inner) : inner_(std::move(inner)) {}

  // Reads go straight to the wrapped store and leave no trace.
  bool HasKey(std::string_view key) const override { return inner_->HasKey(key); }
  int32_t GetInt(std::string_view key, int32_t d) const override { return inner_->GetInt(key, d); }
  std::string GetString(std::string_view key, std::string_view d) const override { return inner_->GetString(key, d); }
  std::optional<StoreValue> Get(std::string_view key) const override { return inner_->Get(key); }
  std::vector<std::pair<std::string, StoreValue>> All() const override { return inner_->All(); }
  std::string openNotice() const override { return inner_->openNotice(); }

  void SetInt(std::string_view key, int32_t value) override {
    inner_->SetInt(key, value);
    TraceWrite(key, value);
  }
  void SetString(std::string_view key, std::string_view value) override {
    inner_->SetString(key, value);
    // StoreValue holds an owned string, so the view is copied to build one.
    TraceWrite(key, std::string(value));
  }
  void DeleteKey(std::string_view key) override {
    // Must be asked before the deletion, when the answer is still known. Deleting an absent key
    // still reaches the inner store but leaves no event.
    bool had = inner_->HasKey(key);
    inner_->DeleteKey(key);
    if (had) TraceDelete(key);
  }
  void DeleteAll() override {
    // A copy taken before the wipe, since afterwards the keys are gone; each key then gets its own
    // deletion event.
    auto before = inner_->All();
    inner_->DeleteAll();
    for (auto& [key, value] : before) TraceDelete(key);
  }

 private:
  std::unique_ptr<LocalStore> inner_;
};

// Built at first use, so it does not depend on the order in which static objects of other source
// files are set up.
ServiceSlot<LocalStore>& Slot() {
  static ServiceSlot<LocalStore> slot("engine::LocalStore::Install()");
  return slot;
}

}  // namespace

// What callers get is the tracing wrapper, not the object passed to Install.
LocalStore& LocalStore::Get() { return Slot().Get(); }

bool LocalStore::Installed() { return Slot().Installed(); }

void LocalStore::Install(std::unique_ptr<LocalStore> store) {
  Slot().Install(nullptr);  // close the previous store before the next one opens the same file
  // With null the slot stays empty after the step above. Otherwise the store is wrapped here, the
  // one place where tracing is added, so implementations need none of their own.
  if (store) Slot().Install(std::make_unique<TracedStore>(std::move(store)));
}

}  // namespace engine
