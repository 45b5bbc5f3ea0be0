#include "delivery/CatalogPathManager.h"

#include "platform/app_settings.h"
#include "platform/asset_delivery.h"

namespace Nox {

std::string CatalogPathManager::BaseURL() {
  std::string base = engine::AppSettings::Get("content_host", "http://127.0.0.1:8080/");
  // Paths are appended without a separator, so a setting written without the last "/" still works.
  if (base.empty() || base.back() != '/') base += '/';
  return base;
}

const std::string& CatalogPathManager::CatalogPath() {
  if (!catalogPathSet_) catalogPath_ = BaseURL() + "01_main_catalog";
  return catalogPath_;
}

void CatalogPathManager::SetCatalogPath(std::string_view pathURL) {
  catalogPath_ = BaseURL() + std::string(pathURL);
  catalogPathSet_ = true;
  if (engine::AssetDelivery::Installed()) engine::AssetDelivery::Get().SetMainCatalogLocation(catalogPath_);
}

}  // namespace Nox
