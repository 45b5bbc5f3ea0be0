/*
 * Keeps string settings in one process-wide map built on first use; Get returns copies, and a key
 * set to an empty text counts as set, so its default is not used.
 */
#include "platform/app_settings.h"

#include <map>

namespace engine::AppSettings {

namespace {
std::map<std::string, std::string, std::less<>>& Values() {
  static std::map<std::string, std::string, std::less<>> values;
  return values;
}
}  // namespace

std::string Get(std::string_view key, std::string_view defaultValue) {
  auto it = Values().find(key);
  return it == Values().end() ? std::string(defaultValue) : it->second;
}

void Set(std::string key, std::string value) { Values()[std::move(key)] = std::move(value); }

void Clear() { Values().clear(); }

}  // namespace engine::AppSettings
