#pragma once
// The base of the components that use the cloud tables. The identity pool, its region and the
// tables' region are deployment settings that app/ gives the installed service, so every
// component reaches the one shared client. The client is taken when first needed: a board may
// be asked for before its component has run.
#include <memory>
#include <string>

#include "platform/cloud_tables.h"
#include "platform/engine.h"

class CloudTableBase : public engine::Component {
 public:
  void Start() override;
  static void Bind(engine::ClassBuilder<CloudTableBase>& c);

 protected:
  // Switches the engine's log output off for the rest of the run (the trace still has it).
  static void SetUpCloud();
  // The shared client; null (and logged) when none is installed.
  engine::CloudTables* client();
  // What a sequence reports when there is no client to ask.
  static engine::CloudStatus NoService() { return {engine::CloudErrorKind::Network, "", "no cloud table service"}; }
  // Answers to this component only while it lives.
  engine::CloudTables::Owner owner() const { return alive_; }

  std::string TodayUtc() const;
  std::string DeviceModel() const;
  std::string DeviceOS() const;

 private:
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
