/*
 * Shows the guide panel while the stored open count is 0 or 1, storing an opening only when it is
 * shown.
 */
#include "profile/GuideLine.h"

#include "store/LocalDBManager.h"

namespace VelApp {

void GuideLine::Start() {
  if (LocalDBManager::guideOpendNum() > 1) {
    if (guideUIgo) guideUIgo->SetActive(false);
    return;
  }
  if (guideUIgo) guideUIgo->SetActive(true);
  LocalDBManager::StoreGuideOpenedNumber();
}

}  // namespace VelApp

ENGINE_REGISTER_COMPONENT(VelApp::GuideLine, "GuideLine")
