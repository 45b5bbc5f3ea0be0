// The text input: edit events in order, what a user may type, and what the trace may show.
#include "platform/text_input.h"
#include "tests/platform/widgets/widget_fixture.h"

using namespace engine;
using widgets_test::TraceLine;
using widgets_test::WidgetTest;

namespace {

// Exercises one text input through complete edits and compares the begin, change and end events it
// raises. The constructor wires the field to its visible text and placeholder and logs each event
// with a prefix into one shared list, so order and count are checked together. TypeByUser runs a
// whole edit, either in one go or per character, and returns an empty string or the reason for
// refusal; other tests start the edit themselves and end it by pressing elsewhere or hiding the
// field. The destructor detaches the listeners because they write to a member that dies before the
// runtime.
class InputFieldTest : public WidgetTest {
 protected:
  InputFieldTest() {
    field.textComponent = &shown;
    field.placeholder = &hint;
    field.onSelect.AddListener([this](std::string t) { events.push_back("begin:" + t); });
    field.onValueChanged.AddListener([this](std::string t) { events.push_back("change:" + t); });
    field.onEndEdit.AddListener([this](std::string t) { events.push_back("end:" + t); });
  }
  // The runtime outlives this fixture's members, and closing its scene ends any edit.
  ~InputFieldTest() override {
    // ClickOnTheFieldBeginsTheEdit, for one, finishes while the field is still focused. Its end
    // event at teardown would push into events after that vector had been destroyed.
    field.onSelect.RemoveAllListeners();
    field.onValueChanged.RemoveAllListeners();
    field.onEndEdit.RemoveAllListeners();
  }
  // Declaration order matters from here on: each reference is initialised from one declared above
  // it, and the constructor body needs them all.
  GameObject& canvas = MakeCanvas();
  GameObject& object = canvas.CreateChild("Email");
  Text& shown = object.CreateChild("Text").AddComponent<Text>();
  Text& hint = object.CreateChild("Placeholder").AddComponent<Text>();
  InputField& field = object.AddComponent<InputField>();
  std::vector<std::string> events;
};

TEST_F(InputFieldTest, TypingBeginsChangesOnceAndEnds) {
  EXPECT_EQ(TypeByUser(field, "ana@example.org"), "");
  EXPECT_EQ(events, (std::vector<std::string>{"begin:", "change:ana@example.org", "end:ana@example.org"}));
  EXPECT_EQ(shown.text(), "ana@example.org");
  EXPECT_FALSE(hint.enabled());
  EXPECT_FALSE(field.isFocused());
  // One trace line, for the input itself (the mirrored text element adds none).
  EXPECT_EQ(trace.lines, (std::vector<TraceLine>{{"text", "/Canvas/Email", "ana@example.org"}}));
}

TEST_F(InputFieldTest, TypingPerCharacterChangesForEachOneTaken) {
  field.SetText("x");
  // Drops whatever setting the starting text logged, so the list below holds only the typing.
  events.clear();
  field.contentType = InputField::ContentType::IntegerNumber;
  EXPECT_EQ(TypeByUser(field, "-4a2", true), "");
  // Typing first empties the old "x", hence the bare "change:". The "a" is refused and raises no
  // event, so the text goes from "-4" straight to "-42".
  EXPECT_EQ(events, (std::vector<std::string>{"begin:x", "change:", "change:-", "change:-4", "change:-42", "end:-42"}));
}

TEST_F(InputFieldTest, ContentTypesAndLimitFilterWhatIsTyped) {
  struct Case {
    InputField::ContentType type;
    int limit;
    std::string typed, kept;
  };
  using T = InputField::ContentType;
  // A limit of 0 means no limit. A minus sign counts only in first place, so "1-2.5" keeps 125 as
  // an integer, and a decimal takes one point, so "-1.2.5" becomes -1.25. Alphanumeric drops the
  // accented letter that Name keeps.
  const Case cases[] = {
      {T::Standard, 0, "José Núñez", "José Núñez"},
      {T::Standard, 4, "José Núñez", "José"},  // the limit counts characters, not bytes
      {T::Standard, 2, "李小龙", "李小"},
      {T::EmailAddress, 0, "ana @b@c.org", "ana@bc.org"},  // no spaces, one at sign
      {T::EmailAddress, 0, "no-at-sign", "no-at-sign"},
      {T::IntegerNumber, 0, "1-2.5", "125"},
      {T::DecimalNumber, 0, "-1.2.5", "-1.25"},
      {T::Pin, 0, "12ab34", "1234"},
      {T::Alphanumeric, 0, "a-b_1 ñ", "ab1"},
      {T::Name, 0, "O'Neil-Ruíz 3", "O'Neil-Ruíz "},
  };
  for (auto& c : cases) {
    // Each row is typed twice from an empty field, at once and then per character, because both
    // ways must filter alike.
    field.SetTextWithoutNotify("");
    field.contentType = c.type;
    field.characterLimit = c.limit;
    EXPECT_EQ(TypeByUser(field, c.typed), "");
    EXPECT_EQ(field.text(), c.kept) << c.typed;
    field.SetText("");
    EXPECT_EQ(TypeByUser(field, c.typed, true), "");
    EXPECT_EQ(field.text(), c.kept) << c.typed << " (per character)";
  }
}

TEST_F(InputFieldTest, CodeSetsAnyTextButKeepsTheLimit) {
  field.contentType = InputField::ContentType::Pin;
  field.characterLimit = 3;
  // Typed letters would be refused for a Pin, but text set from code skips that filter and is only
  // cut to three characters.
  field.SetText("abcdef");
  EXPECT_EQ(field.text(), "abc");
}

TEST_F(InputFieldTest, PasswordsAreMaskedOnScreenAndInTheTrace) {
  field.contentType = InputField::ContentType::Password;
  EXPECT_EQ(TypeByUser(field, "s3cr3t"), "");
  EXPECT_EQ(field.text(), "s3cr3t");
  // One asterisk per character. The trace gets the masked form too, while text() still returns
  // what was typed.
  EXPECT_EQ(shown.text(), "******");
  EXPECT_EQ(trace.lines, (std::vector<TraceLine>{{"text", "/Canvas/Email", "******"}}));
}

TEST_F(InputFieldTest, ClearEmptiesWithOneChangeAndShowsThePlaceholder) {
  field.SetText("abc");
  events.clear();
  field.Clear();
  // The field is already empty, so this call raises no second change.
  field.Clear();
  EXPECT_EQ(events, (std::vector<std::string>{"change:"}));
  EXPECT_TRUE(hint.enabled());
  EXPECT_EQ(shown.text(), "");
}

TEST_F(InputFieldTest, PressingElsewhereEndsTheEdit) {
  // Gives the click at (500, 500) something other than the field to land on.
  MakeImage(canvas, "Background", {}, {1000, 1000});
  field.ActivateInputField();
  field.ActivateInputField();  // already editing: no second begin
  EventSystem::current().Click({500, 500});
  EXPECT_EQ(events, (std::vector<std::string>{"begin:", "end:"}));
}

TEST_F(InputFieldTest, HidingTheFieldEndsTheEdit) {
  field.ActivateInputField();
  object.SetActive(false);
  // The end event arrives within SetActive itself, with no frame step in between.
  EXPECT_EQ(events, (std::vector<std::string>{"begin:", "end:"}));
  EXPECT_EQ(TypeByUser(field, "x"), "/Canvas/Email is not active in the hierarchy");
}

TEST_F(InputFieldTest, ClickOnTheFieldBeginsTheEdit) {
  object.transform().sizeDelta = {300, 60};
  object.transform().anchoredPosition = {0, 100};
  // Pointer hits need a graphic. The rect is centred at (500, 600) on the 1000 x 1000 canvas and
  // spans y 570 to 630, so the click below lands in its middle.
  object.AddComponent<Image>();
  EventSystem::current().Click({500, 600});
  EXPECT_TRUE(field.isFocused());
  EXPECT_EQ(events, (std::vector<std::string>{"begin:"}));
}

}  // namespace
