// Tip cards: when they open by themselves, how bundles play, the switch for later runs, and a
// restart that never runs two tours at once.
#include "viewer/Tips.h"

#include <limits>

#include "platform/widgets.h"
#include "tests/delivery/delivery_fixture.h"

namespace viewer_test {
namespace {

using delivery_test::DeliveryFixture;

class TipsTest : public DeliveryFixture {
 protected:
  // A run of the application entering the catalog viewer: the launch resets the visit flag.
  Tips& Enter(int cards = 14, std::vector<int> bundles = {3, 2}) {
    auto& scene = rt.CreateScene("CatalogViewer");
    tips = &scene.CreateRoot("App").AddComponent<Tips>();
    auto& root = scene.CreateRoot("TipPanel");
    tips->TipGO = &root;
    tips->redBackGo = &scene.CreateRoot("RedBack");
    tips->toggleBtn = &root.CreateChild("Toggle").AddComponent<engine::Toggle>();
    tips->acceptBtn = &root.CreateChild("Accept");
    tips->closeBtn = &root.CreateChild("Close");
    tips->nextBtn = &root.CreateChild("Next");
    tips->tipNumsArr = std::move(bundles);
    shown.clear();
    for (int i = 0; i < cards; ++i) {
      auto& o = root.CreateChild("Card" + std::to_string(i));
      o.AddComponent<engine::Image>();
      o.SetActive(i == 1);
      shown.push_back(&o);
      // Each card shows its own object and hides the one shown before (cards 11 and 12 are
      // never shown, so 13 replaces 10).
      tips->tipCards.push_back({{&o}, {i == 13 ? shown[10] : i > 0 ? shown[i - 1] : nullptr}});
    }
    rt.Step();
    return *tips;
  }
  // Which card objects are on.
  std::vector<int> On() const {
    std::vector<int> out;
    for (size_t i = 0; i < shown.size(); ++i)
      if (shown[i]->activeSelf()) out.push_back(static_cast<int>(i));
    return out;
  }

  Tips* tips = nullptr;
  std::vector<engine::GameObject*> shown;
};

TEST_F(TipsTest, OpenOnTheFirstThreeRunsThenOnlyWhenSwitchedOn) {
  struct Run {
    std::optional<int> enabled;  // set before the run
    bool open;
    int visits;
    int enabledAfter;  // -1: absent
  } runs[] = {
      {1, true, 1, 1},
      {1, true, 2, 0},  // a choice made on the first run is reset on the second
      {std::nullopt, true, 3, 0},
      {std::nullopt, false, 4, 0},
      {1, true, 5, 1},
  };
  for (auto& r : runs) {
    store().SetInt("Is_Already_Visited_VR", 0);
    if (r.enabled) store().SetInt("Tips_Enabled", *r.enabled);
    auto& t = Enter();
    EXPECT_EQ(t.TipGO->activeSelf(), r.open) << r.visits;
    EXPECT_EQ(t.redBackGo->activeSelf(), !r.open) << "left alone when the tips stay closed";
    EXPECT_EQ(store().GetInt("Tip_Visit_Num"), r.visits);
    EXPECT_EQ(store().GetInt("Tips_Enabled", -1), r.enabledAfter) << r.visits;
    EXPECT_EQ(t.toggleBtn->isOn(), r.enabledAfter > 0);
    EXPECT_EQ(store().GetInt("Is_Already_Visited_VR"), 1);
  }
  // Back from a content in the same run: not a visit.
  Enter();
  EXPECT_EQ(store().GetInt("Tip_Visit_Num"), 5);
}

TEST_F(TipsTest, TheVisitCountStopsAtItsLargestNumber) {
  store().SetInt("Tip_Visit_Num", std::numeric_limits<int32_t>::max());
  auto& t = Enter();
  EXPECT_FALSE(t.TipGO->activeSelf());
  EXPECT_EQ(store().GetInt("Tip_Visit_Num"), std::numeric_limits<int32_t>::max());
}

TEST_F(TipsTest, ABundlePlaysOneCardEveryThreeSecondsThenOffersTheNext) {
  auto& t = Enter();
  t.RightArrowButtonClick();
  EXPECT_FALSE(t.nextBtn->activeSelf());
  EXPECT_EQ(On(), std::vector<int>{2});
  rt.RunSeconds(0.4);
  EXPECT_FLOAT_EQ(engine::GetUiAlpha(*shown[2]), 0.0f) << "fades in after half a second";
  rt.RunSeconds(1.3);
  EXPECT_FLOAT_EQ(engine::GetUiAlpha(*shown[2]), 1.0f);
  rt.RunSeconds(2.4);  // 3.5 s after the first card
  EXPECT_EQ(On(), std::vector<int>{3});
  rt.RunSeconds(7.1);
  EXPECT_EQ(On(), std::vector<int>{4});
  EXPECT_TRUE(t.nextBtn->activeSelf());
  EXPECT_EQ(t.curTipBundle, 1);
}

TEST_F(TipsTest, APressWhileABundlePlaysRestartsItInsteadOfRunningTwo) {
  auto& t = Enter();
  t.RightArrowButtonClick();
  rt.RunSeconds(1);
  t.RightArrowButtonClick();  // the viewer's switch to VR does this too
  rt.RunSeconds(6.1);
  // One tour: two more cards in those 6 seconds, not four.
  EXPECT_EQ(t.cur_pos, 4);
  EXPECT_FALSE(t.nextBtn->activeSelf());
  rt.RunSeconds(4.5);
  EXPECT_EQ(t.cur_pos, 5);
  EXPECT_TRUE(t.nextBtn->activeSelf());
}

TEST_F(TipsTest, CardsElevenAndTwelveAreSkippedAndTheLastBundleEndsTheTour) {
  auto& t = Enter(14, {9, 1});
  t.RightArrowButtonClick();
  rt.RunSeconds(32);
  EXPECT_EQ(t.cur_pos, 10);
  t.RightArrowButtonClick();
  rt.Step();
  EXPECT_EQ(t.cur_pos, 13);
  EXPECT_EQ(On(), std::vector<int>{13});
  rt.RunSeconds(3.5);
  EXPECT_FALSE(t.nextBtn->activeSelf()) << "no bundle left to offer";
  t.RightArrowButtonClick();  // nothing more, and no index past the bundles
  rt.RunSeconds(4);
  EXPECT_EQ(t.cur_pos, 13);

  // With 13 cards (0 to 12) the advance from 10 shows nothing more.
  auto& short13 = Enter(13, {9, 1});
  short13.RightArrowButtonClick();
  rt.RunSeconds(32);
  short13.RightArrowButtonClick();
  rt.Step();
  EXPECT_EQ(On(), std::vector<int>{10});
}

TEST_F(TipsTest, ReshowPutsTheCardsBackAndTheToggleIsConfirmedByTheAcceptButton) {
  auto& t = Enter();
  t.RightArrowButtonClick();
  rt.RunSeconds(10);
  t.ReshowTip_Clicked();
  EXPECT_EQ(t.curTipBundle, 0);
  EXPECT_EQ(t.cur_pos, 2) << "reset to 1, and the first bundle starts at once";
  EXPECT_EQ(On(), (std::vector<int>{0, 2}));

  t.toggleBtn->SetIsOn(true);
  t.ToggleChangedEvent();
  EXPECT_TRUE(t.acceptBtn->activeSelf());
  EXPECT_FALSE(t.closeBtn->activeSelf());
  t.EUnableTip();
  EXPECT_EQ(store().GetInt("Tips_Enabled"), 1);
  EXPECT_FALSE(t.acceptBtn->activeSelf());
  EXPECT_TRUE(t.closeBtn->activeSelf());
  t.CloseBtn_Click();
  EXPECT_FALSE(t.TipGO->activeSelf());
  EXPECT_TRUE(t.redBackGo->activeSelf());
}

}  // namespace
}  // namespace viewer_test
