#pragma once
// Brightens an input's background while it is edited or holds text.
#include <string>

#include "platform/engine.h"
#include "platform/text_input.h"

namespace VelApp::UI {

class InputFieldController : public engine::Component {
 public:
  float normalAlpha = 0.1f;
  float fullAlpha = 1.0f;
  engine::Image* BackImage = nullptr;
  engine::InputField* advInputField = nullptr;

  void Start() override;
  void BeginEditEvent();
  void EndEditEvent();
  void InputFieldChangedEvent(std::string inputText);

  static void Bind(engine::ClassBuilder<InputFieldController>& c);

 private:
  void SetBackAlpha(float a);
};

}  // namespace VelApp::UI
