#include "app/open_scene.h"

#include "platform/asset_delivery.h"

namespace ward360::app {

std::string OpenSceneByAddress(engine::Runtime& rt, Runner& runner, const std::string& address,
                               double timeoutSeconds) {
  const double giveUp = rt.time() + timeoutSeconds;
  auto waitFor = [&](const auto& h) {
    while (!h.IsDone() && rt.time() < giveUp) runner.Frame();
    return h.IsDone();
  };
  auto init = engine::AssetDelivery::InitializeAsync();
  if (!waitFor(init)) return "the catalogs were not read in time";
  if (init.Status() != engine::OperationStatus::Succeeded) return "the catalogs could not be read: " + init.Error();
  auto load = engine::AssetDelivery::LoadSceneAsync(engine::AssetReference{address});
  if (!waitFor(load)) return "the scene \"" + address + "\" did not open in time";
  if (load.Status() != engine::OperationStatus::Succeeded)
    return "the scene \"" + address + "\" could not be opened: " + load.Error();
  return {};
}

}  // namespace ward360::app
