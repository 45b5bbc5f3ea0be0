/*
 * Sets the locks of a row of scene buttons from the stored progress, and opens the content at the
 * scene that is tapped. The path starts in GotospecialScene, which keeps the old values of two
 * store keys, writes the new ones and starts the load. While loading_ is set, Update polls load_
 * for the percentage. The completion callback ends both, and either leaves the writes in place or
 * puts the old values back and shows the reason.
 */
#include "delivery/SceneMenuButtonAction.h"

#include <algorithm>
#include <optional>

#include "delivery/CatalogPrefab.h"
#include "launch/CustomDebug.h"
#include "platform/local_store.h"
#include "store/LocalDB.h"
#include "store/LocalDBManager.h"

namespace {

// "Opening the content… 37%", in the interface language.
std::string OpeningWords(int lang, int percent) {
  const char* words = lang == 1 ? "Abriendo el contenido… " : lang == 2 ? "正在打开内容… " : "Opening the content… ";
  return words + std::to_string(percent) + "%";
}

}  // namespace

void SceneMenuButtonAction::Start() { DisplayButtons(); }

// A content not in the cache downloads before it opens: the row says how far it is.
void SceneMenuButtonAction::Update() {
  if (!loading_ || !failureText) return;
  // The cast drops the fraction: 0.379 shows 37%, so 100% appears only once the load is complete.
  const int percent = static_cast<int>(std::clamp(load_.PercentComplete(), 0.0f, 1.0f) * 100);
  // The text changes only with the whole percent; the -1 set as a load starts lets its first 0%
  // through.
  if (percent == shownPercent_) return;
  shownPercent_ = percent;
  failureText->SetText(OpeningWords(engine::LocalStore::Get().GetInt("deviceLang", 0), percent));
  failureText->gameObject().SetActive(true);
}

void SceneMenuButtonAction::DisplayButtons() {
  const int progress = LocalDBManager::sceneMenuNum();
  // lint-scene and the packer refuse shorter arrays; a scene made otherwise shows what it has.
  const size_t n = std::min({sceneNumber.size(), numBtns.size(), lockBtns.size()});
  if (n < static_cast<size_t>(kRequiredEntries))
    engine::Debug::LogError(gameObject().path() + ": SceneMenuButtonAction needs " +
                            std::to_string(kRequiredEntries) + " entries in sceneNumber, numBtns and lockBtns; has " +
                            std::to_string(n));
  for (size_t k = 1; k < n && k <= static_cast<size_t>(kShownScenes); ++k) {
    // Reaching the number is enough: with progress 5, an entry of 5 is open and an entry of 6 is
    // locked.
    const bool locked = sceneNumber[k] > progress;
    if (lockBtns[k]) lockBtns[k]->SetActive(locked);
    if (numBtns[k]) numBtns[k]->SetActive(!locked);
  }
}

void SceneMenuButtonAction::GotospecialScene(int num) {
  // The number indexes sceneNumber directly, so 0 is accepted although DisplayButtons starts at 1.
  if (num < 0 || num >= static_cast<int>(sceneNumber.size())) {
    engine::Debug::LogError(gameObject().path() + ": no scene " + std::to_string(num) + " in sceneNumber");
    return;
  }
  if (loading_) return;  // one load at a time
  auto& store = engine::LocalStore::Get();
  const auto savedKey = LocalDBKey(LocalDB::SAVED_VIDEO_NUMBER);
  const auto directKey = LocalDBKey(LocalDB::CV_DIRECTO_CONTENT);
  // What the writes replace, so that a load that fails leaves the store as it found it.
  std::optional<engine::StoreValue> savedBefore = store.Get(savedKey), directBefore = store.Get(directKey);
  store.SetInt(savedKey, sceneNumber[num]);
  store.SetInt(directKey, 1);
  if (failureText) failureText->gameObject().SetActive(false);
  loading_ = true;
  shownPercent_ = -1;
  auto load = engine::AssetDelivery::LoadSceneAsync(scene_content_level, engine::LoadSceneMode::Single, true, 100);
  load_ = load;
  engine::Lifetime alive = lifetime();
  load.OnCompleted([this, alive, savedBefore, directBefore, savedKey,
                    directKey](const engine::OperationHandle<engine::Scene*>& h) {
    auto owned = h;
    // Members are touched only while the component lives. Clearing loading_ and load_ here stops
    // Update from polling a handle about to be released, or writing a percentage over the failure
    // text.
    if (!alive.expired()) {
      loading_ = false;
      load_ = {};
    }
    if (h.Status() == engine::OperationStatus::Succeeded && h.Result()) {
      engine::Debug::Log(h.Result()->name() + " successfully loaded.");
      owned.Release();
      return;
    }
    auto& st = engine::LocalStore::Get();
    auto restore = [&st](std::string_view key, const std::optional<engine::StoreValue>& v) {
      // A key that was absent is deleted again, so it does not stay behind with a value it never
      // had.
      if (!v) return st.DeleteKey(key);
      if (auto* i = std::get_if<int32_t>(&*v)) return st.SetInt(key, *i);
      st.SetString(key, std::get<std::string>(*v));
    };
    // Done even when the component is gone, since it needs only the store and the captured values.
    restore(savedKey, savedBefore);
    restore(directKey, directBefore);
    // Copied before the release, because the text is built after it.
    const std::string error = h.Error();
    CustomDebug::Debug("content scene did not load: " + error);
    owned.Release();
    if (alive.expired()) return;
    if (failureText) {
      failureText->SetText(CatalogPrefab::FailureMessage(error, engine::LocalStore::Get().GetInt("deviceLang", 0)));
      failureText->gameObject().SetActive(true);
    }
  });
}

void SceneMenuButtonAction::Bind(engine::ClassBuilder<SceneMenuButtonAction>& c) {
  using S = SceneMenuButtonAction;
  c.Field("sceneNumber", &S::sceneNumber)
      .Field("numBtns", &S::numBtns)
      .Field("lockBtns", &S::lockBtns)
      .Field("scene_content_level", &S::scene_content_level)
      .Field("failureText", &S::failureText);
  c.Operation("DisplayButtons", &S::DisplayButtons).Operation("GotospecialScene", &S::GotospecialScene);
}
ENGINE_REGISTER_COMPONENT(SceneMenuButtonAction, "SceneMenuButtonAction")
