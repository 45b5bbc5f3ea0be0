// Which network a run gets: the machine's, unless its script sets `network`, which then drives
// the headless one.
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <filesystem>

#include "app/script.h"
#include "app/services.h"
#include "app/settings.h"
#include "platform/device.h"
#include "platform/engine.h"

namespace ward360::app {
namespace {

namespace fs = std::filesystem;

// Builds the services afresh for each script and reads the reachability that the engine then
// reports. A script that sets the network in a later step starts out reachable by local network,
// since that step has not run yet.
TEST(NetworkWiringTest, TheMachinesNetworkUnlessTheScriptSetsIt) {
  std::string tmpl = (fs::temp_directory_path() / "ward360-wiring-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  engine::Runtime rt;
  struct Case {
    const char* script;  // nullptr: no script
    bool headless;
    engine::NetworkReachability seen;
  } cases[] = {
      // The machine's network here has no interface but loopback: not reachable.
      {nullptr, true, engine::NetworkReachability::NotReachable},
      {nullptr, false, engine::NetworkReachability::NotReachable},
      {R"({"setup": {"device": "portrait"}})", true, engine::NetworkReachability::NotReachable},
      {R"({"setup": {"network": "carrier"}})", true, engine::NetworkReachability::ReachableViaCarrierDataNetwork},
      {"{\"wait\": 1}\n{\"network\": \"none\"}", true, engine::NetworkReachability::ReachableViaLocalAreaNetwork},
  };
  for (auto& c : cases) {
    std::optional<Script> script;
    // Declared outside the block that holds the services, so the script outlives them;
    // InstallNetwork is given a pointer to it.
    if (c.script) script = ParseScript(c.script, "s.jsonl");
    {
      RunServices s(tmpl);
      s.InstallStore();
      s.InstallDevice(c.headless);
      engine::SystemNetworkOptions o;
      // Replaces the machine's list of interfaces with loopback alone, so the expected result does
      // not depend on where the test runs.
      o.interfaces = [] { return std::vector<engine::NetworkInterface>{{"lo", true, true, AF_INET, false}}; };
      s.InstallNetwork(script ? &*script : nullptr, std::move(o));
      // Comes after InstallNetwork, because a setup such as "carrier" changes the network that was
      // installed there.
      if (script && script->setup) s.ApplySetup(*script->setup);
      EXPECT_EQ(engine::Application::internetReachability(), c.seen) << (c.script ? c.script : "no script");
      Step network;
      network.kind = Step::Kind::Network;
      network.text = "none";
      // Both scripted cases start reachable and the others do not, so the expected value also
      // tells which network is in use.
      bool scripted = c.seen != engine::NetworkReachability::NotReachable;
      // An empty result means the step was carried out. Without a scripted network it must return
      // a message, since a script cannot switch the machine's own network.
      EXPECT_EQ(s.DeviceStep(network).empty(), scripted) << (c.script ? c.script : "no script");
      s.UninstallBeforeRuntime();
      s.UninstallAfterRuntime();
    }
  }
  fs::remove_all(tmpl);
}

// Zero stands for a setting that was left out, so a file that writes 0 is refused like 70000,
// which is above the highest port, 65535. Strings and fractions are refused too and not converted.
TEST(NetworkWiringTest, TheSettingsNameTheTcpProbesPort) {
  EXPECT_EQ(ParseSettings("{}", "s.json").probePort, 0) << "0: the content host's port";
  EXPECT_EQ(ParseSettings(R"({"probe_port": 8080})", "s.json").probePort, 8080);
  for (const char* bad : {R"({"probe_port": 0})", R"({"probe_port": 70000})", R"({"probe_port": "80"})",
                          R"({"probe_port": 80.5})"}) {
    try {
      ParseSettings(bad, "s.json");
      ADD_FAILURE() << bad;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("s.json: probe_port: expected a port number"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace ward360::app
