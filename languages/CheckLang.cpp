#include "languages/CheckLang.h"

void CheckLang::LanguageScreen() { engine::Debug::Log("CheckLang.LanguageScreen()"); }

void CheckLang::Bind(engine::ClassBuilder<CheckLang>& c) { c.Operation("LanguageScreen", &CheckLang::LanguageScreen); }
ENGINE_REGISTER_COMPONENT(CheckLang, "CheckLang")
