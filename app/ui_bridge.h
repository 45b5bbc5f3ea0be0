#pragma once
// What the runner reads from the interface and does to it as a user would: texts and properties
// of widgets, clicks, toggles, typing and dropdown choices through the widgets' user paths.
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/value.h"

namespace ward360::app::ui {

// The text of a text input, a dropdown's caption or a text element; false with why otherwise.
// secret is set for password and pin inputs, whose text no message may show.
bool TextOf(engine::GameObject& o, std::string& out, std::string& why, bool* secret = nullptr);
// A password or pin input, whose text no trace line or message may show.
bool IsSecretInput(const engine::GameObject& o);
// A property by its script name (see kPropNames); false with why when the object has none.
bool PropOf(engine::GameObject& o, const std::string& name, engine::Value& out, std::string& why);

// "" when done, else why not (not active in the hierarchy, not interactable, no such widget).
std::string Tap(engine::GameObject& o);
std::string SetToggle(engine::GameObject& o, bool on);
std::string Type(engine::GameObject& o, const std::string& text);
std::string Choose(engine::GameObject& o, int index);

// Active buttons and toggles whose bindings call className.operation, in scene order.
std::vector<engine::GameObject*> BoundControls(const engine::Runtime& rt, const std::string& className,
                                               const std::string& operation);

}  // namespace ward360::app::ui
