#pragma once
// Session scripts: JSON lines that drive a headless run. Blank lines and lines starting with '#'
// are skipped; an optional first line {"setup": {...}} is applied before the first frame; every
// other line is one step. Parsing checks every line (kinds, types, class and operation names
// against the registry) so that a bad script fails before the first frame, naming its line.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/value.h"
#include "platform/local_store.h"

namespace ward360::app {

// "file:line: what" for a line of a script that cannot run.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Selector {
  enum class Kind { Path, Field, Bound };
  Kind kind = Kind::Path;
  std::string path;       // Path: "/Root/Child"
  std::string className;  // Field and Bound
  std::string member;     // the field or the operation
  int index = -1;         // Field: one entry of an array, or -1 for all
  // As a person reads it in a message: "/Canvas/Title", "Launchapp.panels[2]", ...
  std::string Describe() const;
};

struct Condition {
  // Active/Inactive: every object active (inactive) in the hierarchy. Shown/Hidden: at least one
  // (none) of them is, as a person sees one layout of twins. ActiveSelf/InactiveSelf: every
  // object's own flag is on (off), as twins are set alike.
  enum class Kind {
    Active,
    Inactive,
    Shown,
    Hidden,
    ActiveSelf,
    InactiveSelf,
    Text,
    Prop,
    Scene,
    Store,
    StoreAbsent,
    Log,
    Url,
    Request,
    Screen,
    All,
    Not
  };
  Kind kind = Kind::Active;
  Selector selector;                // Active, Inactive, Text, Prop
  std::string text;                 // Text: expected; Scene: name; Store, StoreAbsent: key; Log, Url: fragment
  bool contains = false;            // Text: "contains" instead of "equals"
  std::string prop;                 // Prop: its name
  engine::Value value;              // Prop, Store: the expected value; Request, Screen: what to match
  double tolerance = -1;            // Prop: for numbers; < 0 for the default
  std::vector<Condition> children;  // All; Not has one
};

// The device orientations, network states and property names a script may name.
extern const std::vector<std::string> kDeviceOrientations;
extern const std::vector<std::string> kNetworkStates;
extern const std::vector<std::string> kPropNames;
extern const std::vector<std::string> kRequestKinds;

struct Step {
  enum class Kind {
    Wait,
    Until,
    Expect,
    Tap,
    Toggle,
    Type,
    Choose,
    Call,
    Device,
    Network,
    FreeMb,
    RemoteConfig,
    Look,
    Press,
    Quit
  };
  Kind kind = Kind::Wait;
  int line = 0;
  std::string source;                // the line as written
  double seconds = 0;                // Wait; Until: the time-out
  Condition condition;               // Until, Expect
  Selector selector;                 // Tap, Toggle, Type, Choose
  bool on = false;                   // Toggle
  std::string text;                  // Type: the text; Device, Network: the state; Press: the button
  int index = 0;                     // Choose
  std::string className, operation;  // Call
  bool hasArg = false;
  engine::Value arg;                    // Call
  int64_t megabytes = 0;                // FreeMb
  engine::Value document;               // RemoteConfig (null: the service cannot be reached)
  double yaw = 0, pitch = 0, roll = 0;  // Look
};

struct Setup {
  int line = 0;
  std::vector<std::pair<std::string, engine::StoreValue>> store;
  std::optional<std::string> appVersion, systemLanguage, device, network, now;
  std::optional<std::string> numberFormat;  // a locale name: "es_ES"
  std::optional<std::pair<int, int>> screen;
  std::optional<int64_t> freeMb;
  bool hasRemoteConfig = false;
  engine::Value remoteConfig;  // null: the service cannot be reached
};

struct Script {
  std::string file;  // as named in messages
  std::optional<Setup> setup;
  std::vector<Step> steps;
};

// Throws ScriptError naming file and line.
Script ParseScript(const std::string& text, const std::string& file);
Script LoadScript(const std::string& path);
// One condition from its JSON value (for tests and tools); throws ScriptError without a line.
Condition ParseCondition(const engine::Value& v);

}  // namespace ward360::app
