#pragma once
// Three process-wide integers for the caption language option, captions on or off, and a return
// option; scenes bind controls to the operations.
#include "platform/engine.h"

class StaticValors : public engine::Component {
 public:
  static inline int subLanguageOption = 0;
  static inline int subOnOff = 0;
  static inline int returnOption = 0;

  void insertCapValue(int cap);
  // Option 0 means no captions; 1 and up switch them on; a negative option leaves them as they are.
  void selectLanguage(int lang);
  void setSubsOnOff(int lang);
  int returnLanguage();
  int returnCapValue();
  int returnSubOnOff();

  static void Bind(engine::ClassBuilder<StaticValors>& c);
};
