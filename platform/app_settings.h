#pragma once
// Deployment settings that components read (the address of the maker's web site, say). app/
// fills them from the settings file; a component names a default that works on this machine.
#include <string>
#include <string_view>

namespace engine::AppSettings {

std::string Get(std::string_view key, std::string_view defaultValue = "");
void Set(std::string key, std::string value);
void Clear();

}  // namespace engine::AppSettings
