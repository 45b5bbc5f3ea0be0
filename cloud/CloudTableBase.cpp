/*
 * Gives cloud components the shared client, the date in UTC and the device's description, and
 * turns the log off at start.
 */
#include "cloud/CloudTableBase.h"

#include "platform/device.h"

void CloudTableBase::Start() { SetUpCloud(); }

void CloudTableBase::SetUpCloud() { engine::Runtime::Current().logEnabled = false; }

// Asks for the service at each call and keeps no pointer, so callers must test the result each
// time.
engine::CloudTables* CloudTableBase::client() {
  if (engine::CloudTables::Installed()) return &engine::CloudTables::Get();
  engine::Debug::LogError("cloud tables: no service is installed");
  return nullptr;
}

std::string CloudTableBase::TodayUtc() const { return engine::UtcNow().Format("yyyy-MM-dd"); }
std::string CloudTableBase::DeviceModel() const { return engine::SystemInfo::deviceModel(); }
std::string CloudTableBase::DeviceOS() const { return engine::SystemInfo::operatingSystem(); }

void CloudTableBase::Bind(engine::ClassBuilder<CloudTableBase>&) {}
ENGINE_REGISTER_COMPONENT(CloudTableBase, "CloudTableBase")
