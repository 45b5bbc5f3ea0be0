#pragma once
// Where the content host is and where the main content catalog lies under it.
#include <string>
#include <string_view>

namespace Nox {

class CatalogPathManager {
 public:
  CatalogPathManager() = delete;

  // The content host's base address, ending in "/": the deployment setting "content_host".
  // Read when asked, so that the settings file counts even though it is read after start-up.
  static std::string BaseURL();
  // BaseURL() followed by "01_main_catalog" until SetCatalogPath replaces it.
  static const std::string& CatalogPath();
  // CatalogPath := BaseURL() + pathURL, a plain concatenation; the installed asset delivery
  // system is told the new location of its main catalog.
  static void SetCatalogPath(std::string_view pathURL);

 private:
  static inline std::string catalogPath_;
  static inline bool catalogPathSet_ = false;
};

}  // namespace Nox
