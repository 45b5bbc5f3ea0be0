/*
 * Registers the component under its class name and binds no fields.
 */
#include "viewer/CardBoardInitializeByManual.h"

ENGINE_REGISTER_COMPONENT(CardBoardInitializeByManual, "CardBoardInitializeByManual")
