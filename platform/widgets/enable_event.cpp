/*
 * Registers EnableEvent and lets scenes fill its onEnable field by name.
 */
#include "platform/widgets/enable_event.h"

namespace engine {

void EnableEvent::Bind(ClassBuilder<EnableEvent>& c) { c.Field("onEnable", &EnableEvent::onEnable); }
ENGINE_REGISTER_COMPONENT(EnableEvent, "EnableEvent")

}  // namespace engine
