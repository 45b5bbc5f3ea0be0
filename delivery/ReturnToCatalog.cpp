#include "delivery/ReturnToCatalog.h"

#include "delivery/CatalogPrefab.h"
#include "platform/local_store.h"

void ReturnToCatalog::Return() {
  if (loading_) return;  // one load at a time
  loading_ = true;
  if (failureText) failureText->gameObject().SetActive(false);
  auto load = engine::AssetDelivery::LoadSceneAsync(catalogScene, engine::LoadSceneMode::Single, true, 100);
  // The handle is released whatever happens; this component is usually gone by then (the load
  // replaced its scene), so it is reached only while it lives.
  engine::Lifetime alive = lifetime();
  load.OnCompleted([this, alive](const engine::OperationHandle<engine::Scene*>& h) {
    auto owned = h;
    const bool ok = h.Status() == engine::OperationStatus::Succeeded && h.Result();
    const std::string error = ok ? "" : h.Error();
    owned.Release();
    if (ok || alive.expired()) return;
    loading_ = false;
    engine::Debug::LogError(gameObject().path() + ": the catalog viewer did not load: " + error);
    if (failureText) {
      failureText->SetText(CatalogPrefab::FailureMessage(error, engine::LocalStore::Get().GetInt("deviceLang", 0)));
      failureText->gameObject().SetActive(true);
    }
  });
}

void ReturnToCatalog::Bind(engine::ClassBuilder<ReturnToCatalog>& c) {
  c.Field("catalogScene", &ReturnToCatalog::catalogScene).Field("failureText", &ReturnToCatalog::failureText);
  c.Operation("Return", &ReturnToCatalog::Return);
}
ENGINE_REGISTER_COMPONENT(ReturnToCatalog, "ReturnToCatalog")
