#pragma once
// The text input of forms: text, placeholder, character limit, content type (e-mail, numbers,
// password...), and the begin-edit, change and end-edit events.
//
// Scene fields: interactable, targetGraphic, text, textComponent, placeholder, characterLimit,
// contentType, onValueChanged, onEndEdit, onSelect (also written onBeginEdit), onDeselect.
#include <string>

#include "platform/widgets.h"

namespace engine {

class InputField : public Selectable, public IPointerClickHandler, public IDeselectHandler {
 public:
  enum class ContentType {
    Standard,
    Autocorrected,
    IntegerNumber,
    DecimalNumber,
    Alphanumeric,
    Name,
    EmailAddress,
    Password,
    Pin,
  };

  const std::string& text() const { return text_; }
  // Cut to the character limit; fires onValueChanged when the text changes. The content type
  // filters only what a user types.
  void SetText(std::string value);
  void SetTextWithoutNotify(std::string value);
  // Empties the text (onValueChanged when it held any).
  void Clear() { SetText(""); }
  // Begin edit: focus, selection, onSelect.
  void ActivateInputField();
  // End edit: onEndEdit, onDeselect.
  void DeactivateInputField();
  bool isFocused() const { return focused_; }
  // Characters a user types, one at a time: filtered by the content type and the limit. Whether
  // the character was taken.
  bool TypeCharacter(std::string_view utf8Character);
  void Backspace();

  Text* textComponent = nullptr;   // shows the text (dots for passwords and pins)
  Graphic* placeholder = nullptr;  // enabled while the text is empty
  int characterLimit = 0;          // 0: none
  ContentType contentType = ContentType::Standard;
  SceneEvent<std::string> onValueChanged;
  SceneEvent<std::string> onEndEdit;
  SceneEvent<std::string> onSelect;  // begin edit
  SceneEvent<std::string> onDeselect;
  // Passwords and pins never reach the trace in the clear.
  bool isSecret() const { return contentType == ContentType::Password || contentType == ContentType::Pin; }

  void Awake() override { ShowText(); }
  void OnDisable() override;
  void OnPointerClick(PointerEventData& e) override;
  void OnDeselect() override { DeactivateInputField(); }
  static void Bind(ClassBuilder<InputField>& c);

 private:
  void Apply(std::string value, bool notify);
  void ShowText();
  bool Accepts(std::string_view ch) const;
  std::string text_;
  bool focused_ = false;
};

// The user edits the input: begin edit, the text (change events once, or per character as
// typed), end edit. "" when done, else why not.
std::string TypeByUser(InputField& f, const std::string& text, bool perCharacter = false);

}  // namespace engine
