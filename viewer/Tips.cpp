/*
 * Plays tip cards in bundles and decides whether they open by themselves. Start may open the panel
 * but plays nothing; the tour runs when OpenTip, the arrow or ReshowTip_Clicked goes through
 * RestartNext, which starts NextCoroutine, and that awaits NextBtn_Click once per card. cur_pos
 * holds the card reached and curTipBundle the bundle to play next; both live in the component,
 * while the visit count and the switch are kept in the local store.
 */
#include "viewer/Tips.h"

#include <cstdint>
#include <limits>

#include "platform/local_store.h"
#include "platform/tween.h"
#include "store/LocalDB.h"

namespace {
void Show(engine::GameObject* o, bool on) {
  if (o) o->SetActive(on);
}
// Cards 11 and 12 are never shown: the tour goes from 10 to 13.
int NextCard(int pos) { return pos == 10 ? 13 : pos + 1; }
}  // namespace

void Tips::Start() {
  cur_pos = 1;
  if (!isCatalogViewer) return;
  auto& store = engine::LocalStore::Get();
  const auto visitedKey = LocalDBKey(LocalDB::Is_Already_Visited_VR);
  const auto visitsKey = LocalDBKey(LocalDB::Tip_Visit_Num);
  const auto enabledKey = LocalDBKey(LocalDB::Tips_Enabled);
  // Only a start that finds the visited key at 0 counts as a visit; the key is set to 1 below, so
  // further starts neither open nor count until it is cleared.
  if (store.GetInt(visitedKey, 0) == 0) {
    auto open = [this] {
      Show(redBackGo, false);
      Show(TipGO, true);
    };
    if (store.HasKey(visitsKey)) {
      num = store.GetInt(visitsKey);
      // num is the count before this visit: a missing key, 1 and 2 open the tips, and from 3 on
      // the stored switch decides.
      if (num < 3 || store.GetInt(enabledKey, 0) >= 1)
        open();
      else
        Show(TipGO, false);
    } else {
      open();
    }
    if (num < std::numeric_limits<int32_t>::max()) num = num + 1;
    if (num == 2) store.SetInt(enabledKey, 0);
    store.SetInt(visitsKey, num);
  }
  store.SetInt(visitedKey, 1);
  InitToggleBtn();
}

void Tips::InitToggleBtn() {
  if (toggleBtn) toggleBtn->SetIsOn(engine::LocalStore::Get().GetInt(LocalDBKey(LocalDB::Tips_Enabled), 0) > 0);
}

// Flipping the switch only offers the accept button; the new value is stored when EUnableTip runs.
void Tips::ToggleChangedEvent() {
  Show(acceptBtn, true);
  Show(closeBtn, false);
}

void Tips::EUnableTip() {
  Show(acceptBtn, false);
  Show(closeBtn, true);
  if (toggleBtn) engine::LocalStore::Get().SetInt(LocalDBKey(LocalDB::Tips_Enabled), toggleBtn->isOn() ? 1 : 0);
}

void Tips::RightArrowButtonClick() { RestartNext(); }

void Tips::RestartNext() {
  if (next_.IsRunning()) StopCoroutine(next_);
  next_ = StartCoroutine(NextCoroutine());
}

engine::Routine Tips::NextCoroutine() {
  Show(nextBtn, false);
  // After the last bundle there is nothing more to play, and no next button to offer.
  if (curTipBundle < 0 || curTipBundle >= static_cast<int>(tipNumsArr.size())) co_return;
  const int cards = tipNumsArr[curTipBundle];
  for (int i = 0; i < cards; ++i) {
    // NextBtn_Click returns as the fade starts, so a card takes 3.5 seconds and a bundle of two
    // takes 7.
    co_await NextBtn_Click();
    co_await engine::WaitSeconds(3);
  }
  ++curTipBundle;
  if (curTipBundle < static_cast<int>(tipNumsArr.size())) Show(nextBtn, true);
}

engine::Routine Tips::NextBtn_Click() {
  // Advancing comes first, so from the initial 1 the first card played is 2.
  cur_pos = NextCard(cur_pos);
  if (cur_pos >= static_cast<int>(tipCards.size())) co_return;
  // Copies: the card's objects are only switched and faded, but a handler may change the list.
  const TipCard card = tipCards[cur_pos];
  for (auto* o : card.hides_go) {
    if (!o) continue;
    engine::Tweens::UiAlpha(*o, 0, 0);
    o->SetActive(false);
  }
  for (auto* o : card.shows_go) {
    if (!o) continue;
    o->SetActive(true);
    // Kept transparent for the half second below, so that the fade starts from nothing.
    engine::Tweens::UiAlpha(*o, 0, 0);
  }
  co_await engine::WaitSeconds(0.5);
  for (auto* o : card.shows_go)
    if (o) engine::Tweens::UiAlpha(*o, 1, 1);
}

void Tips::CloseBtn_Click() {
  Show(redBackGo, true);
  Show(TipGO, false);
}

void Tips::OpenTip() {
  Show(TipGO, true);
  RestartNext();
}

// Undoes the cards from last to first, so an object shown by card 3 and hidden by card 5 is
// switched on at 5 and off again at 3. Card 0 is left alone.
void Tips::ReshowTip_Clicked() {
  int i = static_cast<int>(tipCards.size()) - 1;
  if (i == 11 || i == 12) i = 10;
  while (i >= 1) {
    for (auto* o : tipCards[i].shows_go) {
      if (!o) continue;
      engine::Tweens::UiAlpha(*o, 1, 0);
      o->SetActive(false);
    }
    for (auto* o : tipCards[i].hides_go) {
      if (!o) continue;
      // NextBtn_Click left these at alpha 0; merely switched on, they would stay invisible.
      engine::Tweens::UiAlpha(*o, 1, 0);
      o->SetActive(true);
    }
    i = i == 13 ? 10 : i - 1;
  }
  cur_pos = 1;
  curTipBundle = 0;
  RestartNext();
}

void Tips::CloseToRestartVideo() {
  ReshowTip_Clicked();
  Show(TipGO, false);
  Show(redBackGo, false);
  // The content scene's controller, by name: the tips do not depend on the playback.
  if (auto* main = engine::Runtime::Current().FindComponentByName("Main_content"))
    engine::CallByName(*main, "RestartThisVideo");
}

void Tips::Bind(engine::ClassBuilder<Tips>& c) {
  using T = Tips;
  c.Field("cur_pos", &T::cur_pos)
      .Field("TipGO", &T::TipGO)
      .Field("tipCards", &T::tipCards)
      .Field("redBackGo", &T::redBackGo)
      .Field("toggleBtn", &T::toggleBtn)
      .Field("acceptBtn", &T::acceptBtn)
      .Field("closeBtn", &T::closeBtn)
      .Field("nextBtn", &T::nextBtn)
      .Field("isCatalogViewer", &T::isCatalogViewer)
      .Field("tipNumsArr", &T::tipNumsArr);
  c.Operation("InitToggleBtn", &T::InitToggleBtn)
      .Operation("ToggleChangedEvent", &T::ToggleChangedEvent)
      .Operation("EUnableTip", &T::EUnableTip)
      .Operation("RightArrowButtonClick", &T::RightArrowButtonClick)
      .Operation("CloseBtn_Click", &T::CloseBtn_Click)
      .Operation("OpenTip", &T::OpenTip)
      .Operation("ReshowTip_Clicked", &T::ReshowTip_Clicked)
      .Operation("CloseToRestartVideo", &T::CloseToRestartVideo);
}
ENGINE_REGISTER_COMPONENT(Tips, "Tips")
