// Buttons, toggles and dropdowns worked through the user paths the headless runner uses.
#include "tests/platform/widgets/widget_fixture.h"

using namespace engine;
using widgets_test::TraceLine;
using widgets_test::WidgetTest;

namespace {

// Works button, toggle, dropdown and scroll controls through the same helpers a simulated user
// goes through, and through their direct setters for comparison. PointerClick, SetToggleByUser and
// ChooseByUser return an empty string when the action went through and otherwise the reason it was
// refused, so the tests compare that text in full. Several tests have listeners append short
// strings to the shared events vector, which makes the order of callbacks across controls
// comparable as one list. The canvas comes from the base fixture, whose runtime and scene are
// already built when this class's members are initialised.
class ControlsTest : public WidgetTest {
 protected:
  GameObject& canvas = MakeCanvas();
  std::vector<std::string> events;
};

TEST_F(ControlsTest, ClickRunsEnterDownUpClickExitAndTheButtonsListeners) {
  auto& o = MakeImage(canvas, "Ok", {}, {100, 40});
  auto& b = o.AddComponent<Button>();
  // Sits on the same object as the Button, so it sees the pointer events the button gets. It has
  // no click handler: the "click" entry comes from onClick, which places the button's own listener
  // within the pointer sequence.
  struct Probe : Component, IPointerEnterHandler, IPointerExitHandler, IPointerDownHandler, IPointerUpHandler {
    std::vector<std::string>* out = nullptr;
    void OnPointerEnter(PointerEventData&) override { out->push_back("enter"); }
    void OnPointerExit(PointerEventData&) override { out->push_back("exit"); }
    void OnPointerDown(PointerEventData&) override { out->push_back("down"); }
    void OnPointerUp(PointerEventData&) override { out->push_back("up"); }
  };
  // Must be set before the click, since the handlers use the pointer without a null check.
  o.AddComponent<Probe>().out = &events;
  b.onClick.AddListener([&] { events.push_back("click"); });
  EXPECT_EQ(PointerClick(o), "");
  EXPECT_EQ(events, (std::vector<std::string>{"enter", "down", "up", "click", "exit"}));
  // PointerClick ends with an exit, so the button is back to Normal instead of staying highlighted
  // under a resting pointer.
  EXPECT_EQ(b.currentState(), Selectable::State::Normal);
}

TEST_F(ControlsTest, RefusedClicksSayWhyAndRunNothing) {
  auto& group = canvas.CreateChild("Group");
  auto& cg = group.AddComponent<CanvasGroup>();
  auto& o = group.CreateChild("Ok");
  auto& b = o.AddComponent<Button>();
  int clicks = 0;
  b.onClick.AddListener([&] { ++clicks; });
  auto& bare = canvas.CreateChild("Bare");

  // Each row breaks one condition through arrange and names the exact refusal expected for it.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    GameObject* target;
    std::string why;
  };
  // The lambdas capture by reference and act only when the loop calls them, so building the table
  // changes nothing. The hidden row deactivates the parent, yet the message names the clicked
  // object.
  std::vector<Case> cases = {
      {"hidden parent", [&] { group.SetActive(false); }, &o, "/Canvas/Group/Ok is not active in the hierarchy"},
      {"not interactable", [&] { b.interactable = false; }, &o, "/Canvas/Group/Ok is not interactable"},
      {"group not interactable", [&] { cg.interactable = false; }, &o,
       "/Canvas/Group/Ok is not interactable (a CanvasGroup above it is not)"},
      {"disabled button", [&] { b.SetEnabled(false); }, &o, "the Button of /Canvas/Group/Ok is disabled"},
      {"group lets no raycast through", [&] { cg.blocksRaycasts = false; }, &o,
       "/Canvas/Group/Ok takes no pointer (a CanvasGroup above it blocks no raycasts)"},
      {"no control", [] {}, &bare, "/Canvas/Bare has no button or toggle"},
  };
  for (auto& c : cases) {
    c.arrange();
    EXPECT_EQ(PointerClick(*c.target), c.why) << c.name;
    // Puts back everything any row may have changed, whichever row ran. Otherwise a leftover from
    // one row could be reported as the reason in the next.
    group.SetActive(true);
    b.interactable = true;
    cg.interactable = true;
    cg.blocksRaycasts = true;
    b.SetEnabled(true);
  }
  EXPECT_EQ(clicks, 0);
  // Shows that the zero above means something: with all switches restored, the same listener does
  // run.
  EXPECT_EQ(PointerClick(o), "");
  EXPECT_EQ(clicks, 1);
}

TEST_F(ControlsTest, ToggleFiresOnChangesOnlyAndShowsItsCheckmark) {
  auto& o = canvas.CreateChild("Agree");
  auto& check = o.CreateChild("Check").AddComponent<Image>();
  auto& t = o.AddComponent<Toggle>();
  t.graphic = &check;
  std::vector<bool> seen;
  t.onValueChanged.AddListener([&](bool on) { seen.push_back(on); });

  EXPECT_EQ(PointerClick(o), "");           // off -> on
  EXPECT_EQ(SetToggleByUser(t, true), "");  // unchanged: no event
  EXPECT_EQ(SetToggleByUser(t, false), "");
  // Changes the value and the checkmark but adds nothing to seen, which is why the list still ends
  // with false while the toggle is on.
  t.SetIsOnWithoutNotify(true);
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  EXPECT_TRUE(t.isOn());
  EXPECT_TRUE(check.enabled());
  t.SetIsOn(false);
  EXPECT_FALSE(check.enabled());
  t.interactable = false;
  // A refused change leaves the value as it was, so the toggle stays off.
  EXPECT_EQ(SetToggleByUser(t, true), "/Canvas/Agree is not interactable");
  EXPECT_FALSE(t.isOn());
}

TEST_F(ControlsTest, GroupSwitchesTheOthersOffBeforeTheNewOnesEvent) {
  auto& g = canvas.AddComponent<ToggleGroup>();
  std::vector<Toggle*> ts;
  for (int i = 0; i < 3; ++i) {
    auto& t = canvas.CreateChild("T" + std::to_string(i)).AddComponent<Toggle>();
    t.SetGroup(&g);
    // The index is captured by value because the loop variable is gone by the time the listener
    // runs. Entries read as index and new state, so "2+" means toggle 2 went on.
    t.onValueChanged.AddListener([&, i](bool on) { events.push_back(std::to_string(i) + (on ? "+" : "-")); });
    ts.push_back(&t);
  }
  ts[0]->SetIsOn(true);
  EXPECT_EQ(PointerClick(ts[2]->gameObject()), "");
  // Setting toggle 0 gives "0+". The click on toggle 2 then gives "0-" before "2+", so a listener
  // on the new toggle already finds the old one off.
  EXPECT_EQ(events, (std::vector<std::string>{"0+", "0-", "2+"}));
  EXPECT_EQ(g.ActiveToggles(), (std::vector<Toggle*>{ts[2]}));

  // Without allowSwitchOff the last one on stays on, quietly.
  events.clear();
  EXPECT_EQ(PointerClick(ts[2]->gameObject()), "");
  EXPECT_TRUE(ts[2]->isOn());
  EXPECT_TRUE(events.empty());

  // With this set, the same toggle that refused to go off above may do so, and this time its event
  // fires.
  g.allowSwitchOff = true;
  ts[2]->SetIsOn(false);
  EXPECT_FALSE(g.AnyTogglesOn());
  EXPECT_EQ(events, (std::vector<std::string>{"2-"}));
}

TEST_F(ControlsTest, ToggleLeavesItsGroupWhenDestroyed) {
  auto& g = canvas.AddComponent<ToggleGroup>();
  auto& a = canvas.CreateChild("A").AddComponent<Toggle>();
  auto& bo = canvas.CreateChild("B");
  auto& b = bo.AddComponent<Toggle>();
  a.SetGroup(&g);
  b.SetGroup(&g);
  b.SetIsOn(true);
  Destroy(bo);
  rt.Step();
  // B was the one switched on, so a group that still counted it would not report all off.
  EXPECT_FALSE(g.AnyTogglesOn());
  a.SetIsOn(true);  // would touch the freed toggle if it were still a member
  EXPECT_EQ(g.ActiveToggles(), (std::vector<Toggle*>{&a}));
}

TEST_F(ControlsTest, DropdownOptionsValueAndCaption) {
  auto& o = canvas.CreateChild("Lang");
  auto& caption = o.CreateChild("Label").AddComponent<Text>();
  auto& d = o.AddComponent<Dropdown>();
  d.captionText = &caption;
  d.onValueChanged.AddListener([&](int v) { events.push_back(std::to_string(v)); });

  d.SetValue(2);  // no options: ignored
  EXPECT_EQ(d.value(), 0);
  d.AddOptions({"English", "Spanish", "Chinese"});
  EXPECT_EQ(d.captionString(), "English");
  // The first choice moves the value from 0 to 2 and logs "2". The repeat is accepted with an
  // empty string as well, but logs nothing.
  EXPECT_EQ(ChooseByUser(d, 2), "");
  EXPECT_EQ(ChooseByUser(d, 2), "");  // unchanged: no event
  d.SetValue(9);                      // clamped to the last option
  EXPECT_EQ(d.value(), 2);
  // The caption follows even though no event is sent, so events still holds the single "2" at the
  // check below.
  d.SetValueWithoutNotify(1);
  EXPECT_EQ(caption.text(), "Spanish");
  EXPECT_EQ(events, (std::vector<std::string>{"2"}));
  // Valid indices are 0 to 2 here. A user's choice outside them is refused with a message, unlike
  // SetValue, which clamps.
  EXPECT_EQ(ChooseByUser(d, 3), "/Canvas/Lang: option 3 is out of range (3 options)");

  // Filling it again leaves exactly the new options, from the first.
  d.ClearOptions();
  d.AddOptions({"Inglés", "Español", "Chino"});
  EXPECT_EQ(d.options().size(), 3u);
  // The value was 1 before the refill, so this shows that the old choice is not carried over to
  // the new options.
  EXPECT_EQ(d.value(), 0);
  EXPECT_EQ(caption.text(), "Inglés");
  EXPECT_EQ(trace.lines.back(), (TraceLine{"text", "/Canvas/Lang/Label", "Inglés"}));
}

TEST_F(ControlsTest, DropdownWithoutCaptionTextShowsTheChosenOption) {
  auto& d = canvas.CreateChild("D").AddComponent<Dropdown>();
  d.AddOptions({"a", "b"});
  d.SetValue(1);
  EXPECT_EQ(d.captionString(), "b");
}

TEST_F(ControlsTest, ScrollRectNormalizedPositionMovesTheContent) {
  auto& view = canvas.CreateChild("ScrollView");
  view.transform().sizeDelta = {400, 400};
  auto& content = view.CreateChild("Content");
  content.transform().sizeDelta = {400, 1200};
  auto& s = view.AddComponent<ScrollRect>();
  // The content is 800 units taller than the view, so its centre travels from -400 (position 1) to
  // 400 (position 0).
  s.content = &content;
  s.SetVerticalNormalizedPosition(1);  // top edge showing
  EXPECT_FLOAT_EQ(content.transform().anchoredPosition.y, -400);
  s.SetVerticalNormalizedPosition(0);
  EXPECT_FLOAT_EQ(content.transform().anchoredPosition.y, 400);
  EXPECT_FLOAT_EQ(s.horizontalNormalizedPosition(), 0);  // fits horizontally
  PointerEventData e;
  e.delta = {0, -200};
  // Called directly, so no drag threshold applies. From y = 400 the drag of -200 gives 200, and
  // 0.5 - 200 / 800 = 0.25.
  s.OnDrag(e);
  EXPECT_FLOAT_EQ(s.verticalNormalizedPosition(), 0.25f);
  e.delta = {0, -5000};
  s.OnDrag(e);  // clamped at the top
  EXPECT_FLOAT_EQ(s.verticalNormalizedPosition(), 1);
}

}  // namespace
