#pragma once
// A way back to the catalog viewer from a scene that has no content controller of its own (the
// take-home cards, the two-video scenario): its button loads the catalog viewer; a load that
// fails says why in the user's language and leaves the button to try again.
#include "platform/asset_delivery.h"
#include "platform/engine.h"
#include "platform/widgets.h"

class ReturnToCatalog : public engine::Component {
 public:
  engine::AssetReference catalogScene{"CatalogViewer"};
  // Where a failed load says so (optional); hidden when the user tries again.
  engine::Text* failureText = nullptr;

  void Return();
  static void Bind(engine::ClassBuilder<ReturnToCatalog>& c);

 private:
  bool loading_ = false;
};
