/*
 * The values are static, so an instance in one scene reads what an instance in another has set.
 * Choosing a language can also move the captions switch, while setSubsOnOff leaves the language
 * alone.
 */
#include "launch/StaticValors.h"

void StaticValors::insertCapValue(int cap) { returnOption = cap; }

void StaticValors::selectLanguage(int lang) {
  subLanguageOption = lang;
  // Option 2 switches captions on, 0 switches them off, and -1 is stored but leaves the switch
  // unchanged.
  if (lang >= 1) subOnOff = 1;
  else if (lang == 0) subOnOff = 0;
}

void StaticValors::setSubsOnOff(int lang) { subOnOff = lang; }
int StaticValors::returnLanguage() { return subLanguageOption; }
int StaticValors::returnCapValue() { return returnOption; }
int StaticValors::returnSubOnOff() { return subOnOff; }

void StaticValors::Bind(engine::ClassBuilder<StaticValors>& c) {
  c.Operation("insertCapValue", &StaticValors::insertCapValue)
      .Operation("selectLanguage", &StaticValors::selectLanguage)
      .Operation("setSubsOnOff", &StaticValors::setSubsOnOff)
      .Operation("returnLanguage", &StaticValors::returnLanguage)
      .Operation("returnCapValue", &StaticValors::returnCapValue)
      .Operation("returnSubOnOff", &StaticValors::returnSubOnOff);
}
ENGINE_REGISTER_COMPONENT(StaticValors, "StaticValors")
