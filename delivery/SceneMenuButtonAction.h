#pragma once
// A row of numbered scene buttons for one content: scene k's button is usable once the user's
// progress has reached the video where scene k begins, and opens the content directly there.
#include <vector>

#include "platform/asset_delivery.h"
#include "platform/engine.h"
#include "platform/widgets.h"

class SceneMenuButtonAction : public engine::Component {
 public:
  // Entries 1 to kShownScenes of each array are shown (entry 0 stays as the scene sets it).
  static constexpr int kShownScenes = 9;
  static constexpr int kRequiredEntries = kShownScenes + 1;

  std::vector<int> sceneNumber;
  std::vector<engine::GameObject*> numBtns;
  std::vector<engine::GameObject*> lockBtns;
  engine::AssetReference scene_content_level;
  // Where the opening of a content says how far it is (it may download first), or why it could
  // not be opened (optional).
  engine::Text* failureText = nullptr;

  void Start() override;
  void Update() override;
  void DisplayButtons();
  void GotospecialScene(int num);
  static void Bind(engine::ClassBuilder<SceneMenuButtonAction>& c);

 private:
  bool loading_ = false;
  engine::OperationHandle<engine::Scene*> load_;
  int shownPercent_ = -1;
};
