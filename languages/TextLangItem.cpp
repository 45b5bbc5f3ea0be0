/*
 * Start shows the entry for the number stored under DEVICELOCALE, or entry 0 when none is stored.
 * EntryFor does the range check for Start and for UILanguagesv2.
 */
#include "languages/TextLangItem.h"

#include "platform/local_store.h"
#include "platform/widgets.h"
#include "store/LocalDB.h"

const std::string* TextLangItem::EntryFor(int n) const {
  if (n < 0 || n >= static_cast<int>(langs.size()) || langs[n].empty()) return nullptr;
  return &langs[n];
}

void TextLangItem::Start() {
  int n = engine::LocalStore::Get().GetInt(LocalDBKey(LocalDB::DEVICELOCALE), 0);
  const std::string* entry = EntryFor(n);
  if (!entry) return;
  auto* text = GetComponent<engine::Text>();
  if (!text) return;
  // fontSz applies to Spanish alone, and just when flag is set.
  if (n == 1 && flag) text->SetFontSize(fontSz);
  text->SetText(*entry);
}

void TextLangItem::Bind(engine::ClassBuilder<TextLangItem>& c) {
  c.Field("langs", &TextLangItem::langs).Field("fontSz", &TextLangItem::fontSz).Field("flag", &TextLangItem::flag);
}
ENGINE_REGISTER_COMPONENT(TextLangItem, "TextLangItem")
