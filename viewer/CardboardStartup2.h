#pragma once
// Starts the XR subsystems in the scene that holds it (cardBoardSceneNumber 0) and serves the
// viewer SDK's own controls: the gear button scans the viewer, the close button quits.
#include "platform/engine.h"

class CardboardStartup2 : public engine::Component {
 public:
  int cardBoardSceneNumber = 0;

  void Start() override;
  void Update() override;
  static void Bind(engine::ClassBuilder<CardboardStartup2>& c);
};
