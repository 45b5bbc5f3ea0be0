/*
 * Holds the text of an input field and decides what may be typed into it, counting in UTF-8
 * characters rather than bytes. New text goes through Apply, which cuts it to the limit, stores
 * it, refreshes the display and then fires the change event. The content type is asked only on the
 * typing paths, TypeCharacter and TypeByUser; SetText takes text as it comes. Focus is a separate
 * flag that brackets an edit, and ending the edit, also by disabling the field, fires onEndEdit
 * and then onDeselect.
 */
#include <cctype>

#include "platform/text_input.h"

namespace engine {

namespace {

// The high bits of a UTF-8 lead byte give the length of its sequence: 0xC3 shifted right by 5 is
// 0x6, so two bytes; 0xE4 shifted by 4 is 0xE, so three.
size_t CharLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;  // a stray byte counts as one character
}

// The views point into the caller's string, which must outlive them and stay unchanged while they
// are read.
std::vector<std::string_view> SplitCharacters(std::string_view s) {
  std::vector<std::string_view> out;
  for (size_t i = 0; i < s.size();) {
    // A sequence cut off at the end of the string takes only the bytes left. The length is at
    // least 1, so the loop always moves on.
    size_t n = std::min(CharLength(static_cast<unsigned char>(s[i])), s.size() - i);
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

size_t CountCharacters(std::string_view s) { return SplitCharacters(s).size(); }

// Limits count characters, not bytes: names in Spanish and Chinese are typed here.
std::string CutToCharacters(std::string s, int limit) {
  // Zero or a negative limit means no limit.
  if (limit <= 0) return s;
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) {
    // The cut falls between characters: "niño" with limit 3 has i at 4 when n reaches 3, which
    // keeps the two bytes of "ñ" whole.
    if (n == static_cast<size_t>(limit)) return s.substr(0, i);
    i += std::min(CharLength(static_cast<unsigned char>(s[i])), s.size() - i);
  }
  return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Judges one character against the text already before it, so the answer depends on the order of
// typing.
bool Accepts(InputField::ContentType type, std::string_view ch, const std::string& current) {
  if (ch.empty()) return false;
  bool ascii = ch.size() == 1;
  char c = ch[0];
  // The cast matters where char is signed: bytes from 0x80 up would be negative and pass for
  // control characters.
  if (ascii && static_cast<unsigned char>(c) < 0x20) return false;  // one line: no control characters
  using T = InputField::ContentType;
  switch (type) {
    case T::Standard:
    case T::Autocorrected:
    case T::Password: return true;
    case T::Pin: return ascii && IsDigit(c);
    // A minus is taken only as the first character, while the text before it is still empty.
    case T::IntegerNumber: return ascii && (IsDigit(c) || (c == '-' && current.empty()));
    case T::DecimalNumber:
      return ascii &&
             (IsDigit(c) || (c == '-' && current.empty()) || (c == '.' && current.find('.') == std::string::npos));
    case T::Alphanumeric: return ascii && (IsDigit(c) || IsAsciiLetter(c));
    case T::Name: return !ascii || IsAsciiLetter(c) || c == ' ' || c == '\'' || c == '-';
    case T::EmailAddress: {
      if (!ascii) return false;
      if (c == '@') return current.find('@') == std::string::npos;
      static constexpr std::string_view kOthers = "!#$%&'*+-/=?^_`{|}~.";
      return IsDigit(c) || IsAsciiLetter(c) || kOthers.find(c) != std::string_view::npos;
    }
  }
  return false;
}

}  // namespace

void InputField::SetText(std::string value) { Apply(std::move(value), true); }
void InputField::SetTextWithoutNotify(std::string value) { Apply(std::move(value), false); }

void InputField::Apply(std::string value, bool notify) {
  // Cutting comes before the comparison: with limit 3 and "abc" stored, setting "abcd" changes
  // nothing and fires no event.
  value = CutToCharacters(std::move(value), characterLimit);
  if (value == text_) return;
  text_ = std::move(value);
  // The display is brought up to date before the event, so listeners find it matching the new
  // text.
  ShowText();
  if (detail::Traced(gameObject()))
    Runtime::Current().Trace("text", {{"path", gameObject().path()},
                                      {"value", isSecret() ? std::string(CountCharacters(text_), '*') : text_}});
  if (notify) onValueChanged.Invoke(text_);
}

void InputField::ShowText() {
  // One star stands for each character, not each byte, so the mask has the length the user sees.
  if (textComponent) textComponent->text_ = isSecret() ? std::string(CountCharacters(text_), '*') : text_;
  if (placeholder) placeholder->SetEnabled(text_.empty());
}

// The qualified name is needed: inside the class, the method hides the free function.
bool InputField::Accepts(std::string_view ch) const { return engine::Accepts(contentType, ch, text_); }

bool InputField::TypeCharacter(std::string_view ch) {
  if (!Accepts(ch)) return false;
  // Checked here because Apply would cut the extra character off silently and this method would
  // still return true.
  if (characterLimit > 0 && CountCharacters(text_) >= static_cast<size_t>(characterLimit)) return false;
  SetText(text_ + std::string(ch));
  return true;
}

void InputField::Backspace() {
  auto chars = SplitCharacters(text_);
  if (chars.empty()) return;
  // Removes all bytes of the last character, so no broken sequence stays behind.
  SetText(text_.substr(0, text_.size() - chars.back().size()));
}

void InputField::ActivateInputField() {
  if (focused_ || !IsUsable()) return;
  // Set before anything outside is called, so a nested call returns at once and onSelect fires
  // once.
  focused_ = true;
  EventSystem::current().SetSelectedGameObject(&gameObject());
  onSelect.Invoke(text_);
}

void InputField::DeactivateInputField() {
  if (!focused_) return;
  // Cleared first for the same reason: a listener that disables the field does not end the edit
  // twice.
  focused_ = false;
  // The selection is dropped only if it is still this object; another one selected meanwhile keeps
  // it.
  if (EventSystem::current().currentSelectedGameObject() == &gameObject())
    EventSystem::current().SetSelectedGameObject(nullptr);
  onEndEdit.Invoke(text_);
  onDeselect.Invoke(text_);
}

void InputField::OnDisable() {
  Selectable::OnDisable();
  DeactivateInputField();  // an edit ends with its field: nothing typed is lost
}

void InputField::OnPointerClick(PointerEventData& e) {
  if (e.button == 0 && IsUsable()) ActivateInputField();
}

void InputField::Bind(ClassBuilder<InputField>& c) {
  RegisterEnum<ContentType>("InputField.ContentType", {"Standard", "Autocorrected", "IntegerNumber", "DecimalNumber",
                                                       "Alphanumeric", "Name", "EmailAddress", "Password", "Pin"});
  BindSelectable(c);
  c.Field("text", &InputField::text_).Field("textComponent", &InputField::textComponent);
  c.Field("placeholder", &InputField::placeholder).Field("characterLimit", &InputField::characterLimit);
  c.Field("contentType", &InputField::contentType);
  c.Field("onValueChanged", &InputField::onValueChanged).Field("onEndEdit", &InputField::onEndEdit);
  // Both names bind the same event, so listeners under either are called together.
  c.Field("onSelect", &InputField::onSelect).Field("onBeginEdit", &InputField::onSelect);
  c.Field("onDeselect", &InputField::onDeselect);
  c.Operation("SetText", &InputField::SetText).Operation("Clear", &InputField::Clear);
  c.Operation("ActivateInputField", &InputField::ActivateInputField);
  c.Operation("DeactivateInputField", &InputField::DeactivateInputField);
}
ENGINE_REGISTER_COMPONENT(InputField, "InputField")

std::string TypeByUser(InputField& f, const std::string& text, bool perCharacter) {
  if (auto why = WhyNotUsable(f); !why.empty()) return why;
  f.ActivateInputField();
  if (perCharacter) {
    // Typing replaces the old text. After this, each accepted character fires its own change
    // event, and refused ones are skipped.
    f.SetText("");
    for (auto ch : SplitCharacters(text)) f.TypeCharacter(ch);
  } else {
    // What typing would leave, with one change event.
    std::string typed;
    size_t count = 0;
    for (auto ch : SplitCharacters(text)) {
      if (f.characterLimit > 0 && count >= static_cast<size_t>(f.characterLimit)) break;
      // Checked against the text built so far, not the field's old text. For a DecimalNumber with
      // limit 4, "1.2.34" loses its second dot and stops at "1.23", as typing would.
      if (!Accepts(f.contentType, ch, typed)) continue;
      typed += ch;
      ++count;
    }
    f.SetText(std::move(typed));
  }
  f.DeactivateInputField();
  return "";
}

}  // namespace engine
