#pragma once
// A text of the scene in the three languages: when the scene starts, the text element on the same
// object shows the entry of the interface language. An empty entry keeps the scene's text.
#include <string>
#include <vector>

#include "platform/engine.h"

class TextLangItem : public engine::Component {
 public:
  std::vector<std::string> langs = std::vector<std::string>(3);
  int fontSz = 25;  // Spanish runs longer, so scenes may shrink it
  bool flag = false;

  void Start() override;
  // The entry for a language number; null when it is missing or empty.
  const std::string* EntryFor(int n) const;

  static void Bind(engine::ClassBuilder<TextLangItem>& c);
};
