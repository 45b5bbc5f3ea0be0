#pragma once
// Interface widgets: texts, images and sprites, canvases and canvas groups, materials and the two
// alphas (UI and material), buttons, toggles, dropdowns, the scroll view, and the event system
// with its raycast and pointer events. Text inputs are in text_input.h, curved canvases in
// curved_canvas.h, fades and moves in tween.h.
//
// Scene fields (names as scenes write them):
//   Text         text, fontSize, color, raycastTarget
//   Image        sprite, fillAmount, color, raycastTarget
//   CanvasGroup  alpha, interactable, blocksRaycasts, ignoreParentGroups
//   Canvas       renderMode (ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace), sortingOrder
//   Renderer     color, renderQueue, sortingLayerName, sortingOrder
//   Button       interactable, targetGraphic, onClick
//   Toggle       interactable, targetGraphic, isOn, graphic, group, onValueChanged
//   ToggleGroup  allowSwitchOff
//   Dropdown     interactable, targetGraphic, options, value, captionText, onValueChanged
//   ScrollRect   content, viewport, horizontal, vertical
#include "platform/widgets/event_system.h"
#include "platform/widgets/graphic.h"
#include "platform/widgets/selectable.h"
