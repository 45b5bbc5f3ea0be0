/*
 * Turns a script of one JSON object per line into an optional setup and a list of steps, and
 * refuses malformed input before anything runs. Text goes from LoadScript to ParseScript, which
 * hands each line to ParseSetup or ParseStep; these use the condition and selector parsers below
 * them. Class, field and operation names are checked against the engine registry, so the component
 * classes must be registered before a script is parsed. Helpers report a problem by throwing
 * LineError, which the public functions turn into ScriptError, so a new entry point needs the same
 * catch.
 */
#include "app/script.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/paths.h"
#include "platform/device.h"
#include "platform/engine/registry.h"

namespace ward360::app {

using engine::Value;

const std::vector<std::string> kDeviceOrientations = {
    "portrait", "portrait-upside-down", "landscape-left", "landscape-right", "face-up", "face-down"};
const std::vector<std::string> kNetworkStates = {"none", "carrier", "lan"};
const std::vector<std::string> kPropNames = {"alpha",   "font_size", "fill",     "interactable",   "on",      "value",
                                             "options", "sprite",    "rotation", "local_rotation", "position"};
const std::vector<std::string> kRequestKinds = {"remote-config", "probe",      "catalog-check", "catalog-update",
                                                "size",          "download",   "load",          "scene-load",
                                                "clear",         "dependencies", "cloud"};

// Gives the selector in readable form: an index of 2 yields "Class.field[2]", and a negative index
// means that none was given and is left out.
std::string Selector::Describe() const {
  switch (kind) {
    case Kind::Path: return path;
    case Kind::Field: return className + "." + member + (index >= 0 ? "[" + std::to_string(index) + "]" : "");
    case Kind::Bound: return "the control bound to " + className + "." + member;
  }
  // Reached only if kind holds a value outside the enum; it keeps the function from ending without
  // a return.
  return path;
}

namespace {

// A message for the line being read; the caller adds "file:line: ".
struct LineError {
  std::string what;
};
// Being noreturn, it lets callers go straight on to use a value after the check that guards it.
[[noreturn]] void Bad(std::string what) { throw LineError{std::move(what)}; }

// Dumping as JSON escapes quotes and control characters, so odd input stays readable within a
// one-line message.
std::string Quoted(const std::string& s) { return Value(s).Dump(); }

std::string OneOf(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + Quoted(names[i]);
  return out;
}

// Refuses keys outside the list, so a misspelt option is an error and not silently ignored. It
// does not notice missing keys; callers test for those themselves. They also make sure first that
// v is an object.
void CheckKeys(const Value& v, const std::string& what, std::initializer_list<const char*> allowed) {
  for (auto& member : v.members()) {
    const auto& k = member.first;  // a plain name: clang 14 cannot capture a structured binding
    bool ok = std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return k == a; });
    if (!ok) {
      std::string list;
      for (auto* a : allowed) list += std::string(list.empty() ? "" : ", ") + a;
      Bad(what + ": unknown key " + Quoted(k) + " (expected " + list + ")");
    }
  }
}

const std::string& StringOf(const Value& v, const std::string& what) {
  if (!v.isString()) Bad(what + ": expected a string, got " + v.Dump());
  return v.asString();
}

// nonNegative is switched off for the angles of look, which may be negative. Infinity and NaN are
// refused either way.
double NumberOf(const Value& v, const std::string& what, bool nonNegative = true) {
  if (!v.isNumber()) Bad(what + ": expected a number, got " + v.Dump());
  double d = v.asDouble();
  if (!std::isfinite(d) || (nonNegative && d < 0)) Bad(what + ": expected a number of at least 0, got " + v.Dump());
  return d;
}

bool BoolOf(const Value& v, const std::string& what) {
  if (!v.isBool()) Bad(what + ": expected true or false, got " + v.Dump());
  return v.asBool();
}

// The match is exact, including case. The returned reference points into v, so v must outlive it
// or the caller must copy.
const std::string& NameIn(const Value& v, const std::string& what, const std::vector<std::string>& names) {
  const std::string& s = StringOf(v, what);
  if (std::find(names.begin(), names.end(), s) == names.end())
    Bad(what + ": " + Quoted(s) + " is not one of " + OneOf(names));
  return s;
}

// "Class.member" against the registry.
std::pair<std::string, std::string> ClassMember(const std::string& s, const std::string& what) {
  // Splits at the first dot: "A.b.c" gives "A" and "b.c". An empty half, as in ".b" or "A.", is
  // refused here, so the registry lookups that follow get two non-empty names.
  auto dot = s.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == s.size())
    Bad(what + ": expected \"Class.name\", got " + Quoted(s));
  return {s.substr(0, dot), s.substr(dot + 1)};
}

// Returns the registry's own entry, by reference, for the field or operation lookup that follows.
const engine::ClassInfo& RegisteredClass(const std::string& name, const std::string& what) {
  const engine::ClassInfo* info = engine::Registry::Get().Find(name);
  if (!info) Bad(what + ": no component class " + Quoted(name) + " is registered");
  return *info;
}

// A plain string is an object path; an object with exactly one key is a field or bound selector.
// Names are checked here, but whether the object exists is not, since no scene is at hand while
// parsing.
Selector ParseSelector(const Value& v, const std::string& what) {
  Selector s;
  if (v.isString()) {
    const std::string& p = v.asString();
    // "/" alone, a trailing slash and doubled slashes are refused, so a path has no empty
    // segments.
    if (p.size() < 2 || p[0] != '/' || p.back() == '/' || p.find("//") != std::string::npos)
      Bad(what + ": an object path looks like \"/Root/Child\", got " + Quoted(p));
    s.path = p;
    return s;
  }
  if (!v.isObject() || v.members().size() != 1)
    Bad(what + ": expected an object path, {\"field\": \"Class.field\"} or {\"bound\": \"Class.Operation\"}, got " +
        v.Dump());
  auto& [key, val] = v.members()[0];
  if (key == "field") {
    s.kind = Selector::Kind::Field;
    std::string written = StringOf(val, what + ".field");
    if (auto open = written.find('['); open != std::string::npos) {
      // An opening bracket was found, so written is not empty. With a closing bracket at the end
      // as well, the length computed below cannot go under zero: "A.b[12]" has 7 characters and
      // its bracket at 3, so 7 - 3 - 2 = 2 digits are taken from position 4.
      if (written.back() != ']') Bad(what + ".field: expected \"Class.field[N]\", got " + Quoted(written));
      std::string digits = written.substr(open + 1, written.size() - open - 2);
      // Six digits at most keep the value at 999999 or below, so std::stoi cannot overflow. The
      // digit test also rules out signs and spaces, which stoi would accept.
      if (digits.empty() || digits.size() > 6 ||
          !std::all_of(digits.begin(), digits.end(), [](unsigned char ch) { return ch >= '0' && ch <= '9'; }))
        Bad(what + ".field: the index in " + Quoted(written) + " is not a number of at least 0");
      s.index = std::stoi(digits);
      // The index is cut off before the lookup, because the registry is asked for the bare field
      // name.
      written = written.substr(0, open);
    }
    std::tie(s.className, s.member) = ClassMember(written, what + ".field");
    auto& info = RegisteredClass(s.className, what + ".field");
    if (!info.FindField(s.member))
      Bad(what + ".field: class " + s.className + " has no field " + Quoted(s.member) + " registered");
  } else if (key == "bound") {
    s.kind = Selector::Kind::Bound;
    std::tie(s.className, s.member) = ClassMember(StringOf(val, what + ".bound"), what + ".bound");
    auto& info = RegisteredClass(s.className, what + ".bound");
    if (!info.FindOperation(s.member))
      Bad(what + ".bound: class " + s.className + " has no operation " + Quoted(s.member) + " registered");
  } else {
    Bad(what + ": unknown selector key " + Quoted(key) + " (expected \"field\" or \"bound\")");
  }
  return s;
}

// Declared ahead because "all" and "not" conditions contain further conditions.
Condition ParseCond(const Value& v, const std::string& what);

// Takes the first member as the kind of the condition, so it relies on ParseCond to have put the
// kind there. what grows with the nesting and gives messages such as "until.all[1].text: ...".
Condition ParseCondBody(const Value& v, const std::string& what) {
  using K = Condition::Kind;
  if (!v.isObject() || v.members().empty()) Bad(what + ": expected a condition object, got " + v.Dump());
  Condition c;
  const std::string& key = v.members()[0].first;
  const Value& arg = v.members()[0].second;
  std::string at = what + "." + key;
  // These six kinds take nothing but a selector, so one table replaces six equal branches.
  static const std::pair<const char*, K> kActivity[] = {{"active", K::Active},         {"inactive", K::Inactive},
                                                        {"shown", K::Shown},           {"hidden", K::Hidden},
                                                        {"active_self", K::ActiveSelf}, {"inactive_self", K::InactiveSelf}};
  const auto* activity = std::find_if(std::begin(kActivity), std::end(kActivity),
                                      [&](const auto& a) { return key == a.first; });
  if (activity != std::end(kActivity)) {
    CheckKeys(v, what, {key.c_str()});
    c.kind = activity->second;
    c.selector = ParseSelector(arg, at);
  } else if (key == "text") {
    CheckKeys(v, what, {"text", "equals", "contains"});
    c.kind = K::Text;
    c.selector = ParseSelector(arg, at);
    const Value* eq = v.Find("equals");
    const Value* has = v.Find("contains");
    // The two tests are equal when both keys are given or neither is, and both cases are refused.
    if ((eq != nullptr) == (has != nullptr)) Bad(what + ": a text condition needs one of \"equals\" or \"contains\"");
    c.contains = has != nullptr;
    c.text = StringOf(eq ? *eq : *has, what + (eq ? ".equals" : ".contains"));
  } else if (key == "prop") {
    CheckKeys(v, what, {"prop", "name", "equals", "tolerance"});
    c.kind = K::Prop;
    c.selector = ParseSelector(arg, at);
    const Value* name = v.Find("name");
    if (!name) Bad(what + ": a prop condition needs \"name\" (one of " + OneOf(kPropNames) + ")");
    c.prop = NameIn(*name, what + ".name", kPropNames);
    const Value* eq = v.Find("equals");
    if (!eq) Bad(what + ": a prop condition needs \"equals\"");
    // Kept as any JSON value, since its type is not checked against the property here.
    c.value = *eq;
    if (const Value* tol = v.Find("tolerance")) c.tolerance = NumberOf(*tol, what + ".tolerance");
  } else if (key == "scene") {
    CheckKeys(v, what, {"scene"});
    c.kind = K::Scene;
    c.text = StringOf(arg, at);
  } else if (key == "store") {
    CheckKeys(v, what, {"store", "equals"});
    c.kind = K::Store;
    c.text = StringOf(arg, at);
    const Value* eq = v.Find("equals");
    // The same two types that the setup's store accepts.
    if (!eq || !(eq->isInt() || eq->isString()))
      Bad(what + ": a store condition needs \"equals\" with an integer or a string");
    c.value = *eq;
  } else if (key == "store_absent") {
    CheckKeys(v, what, {"store_absent"});
    c.kind = K::StoreAbsent;
    c.text = StringOf(arg, at);
  } else if (key == "log" || key == "url") {
    CheckKeys(v, what, {key.c_str()});
    c.kind = key == "log" ? K::Log : K::Url;
    c.text = StringOf(arg, at);
  } else if (key == "request") {
    CheckKeys(v, what, {"request"});
    c.kind = K::Request;
    if (!arg.isObject()) Bad(at + ": expected an object with \"kind\", got " + arg.Dump());
    const Value* kind = arg.Find("kind");
    if (!kind) Bad(at + ": needs \"kind\" (one of " + OneOf(kRequestKinds) + ")");
    // The kind is checked before the other keys. The whole object is then kept as the condition's
    // value, so the optional target, ok and detail reach it as written.
    NameIn(*kind, at + ".kind", kRequestKinds);
    CheckKeys(arg, at, {"kind", "target", "ok", "detail"});
    c.value = arg;
  } else if (key == "screen") {
    CheckKeys(v, what, {"screen"});
    c.kind = K::Screen;
    if (!arg.isObject() || arg.members().empty())
      Bad(at + ": expected an object with \"orientation\" and/or \"autorotate\"");
    CheckKeys(arg, at, {"orientation", "autorotate"});
    if (const Value* o = arg.Find("orientation")) {
      auto parsed = engine::ParseScreenOrientation(StringOf(*o, at + ".orientation"));
      if (!parsed)
        Bad(at + ".orientation: " + o->Dump() +
            " is not one of \"portrait\", \"portrait-upside-down\", \"landscape-left\", \"landscape-right\", "
            "\"auto-rotation\"");
      // One spelling, so the condition compares names.
      Value canonical = arg;
      // Set on a copy, so an autorotate object given beside the orientation is carried along.
      canonical.Set("orientation", std::string(engine::ScreenOrientationName(*parsed)));
      c.value = canonical;
    }
    if (const Value* a = arg.Find("autorotate")) {
      if (!a->isObject() || a->members().empty()) Bad(at + ".autorotate: expected an object of flags");
      CheckKeys(*a, at + ".autorotate", {"portrait", "portrait_upside_down", "landscape_left", "landscape_right"});
      // Called for its check alone; the flags themselves stay in the stored value.
      for (auto& [k, b] : a->members()) BoolOf(b, at + ".autorotate." + k);
    }
    // With autorotate alone the value is still null and takes the argument as written. When an
    // orientation was given, it already holds the copy with the normalised name, which must not be
    // overwritten.
    if (c.value.isNull()) c.value = arg;
  } else if (key == "all") {
    CheckKeys(v, what, {"all"});
    c.kind = K::All;
    // An empty list is refused: it would state no condition at all.
    if (!arg.isArray() || arg.items().empty()) Bad(at + ": expected a non-empty array of conditions");
    for (size_t i = 0; i < arg.items().size(); ++i)
      c.children.push_back(ParseCond(arg.items()[i], at + "[" + std::to_string(i) + "]"));
  } else if (key == "not") {
    CheckKeys(v, what, {"not"});
    c.kind = K::Not;
    c.children.push_back(ParseCond(arg, at));
  } else {
    Bad(what + ": unknown condition " + Quoted(key) +
        " (expected active, inactive, shown, hidden, active_self, inactive_self, text, prop, scene, store, "
        "store_absent, log, url, request, screen, all or not)");
  }
  return c;
}

// Moves the kind to the front when another key precedes it: {"equals": "Hi", "text": "/A"} becomes
// text first, then equals. If an object holds two kinds, one ends up first and the key check
// refuses the other, because no kind allows another's name among its keys.
Condition ParseCond(const Value& v, const std::string& what) {
  // The first key names the kind; a condition's other keys may come in any order after it,
  // so look for the kind first.
  static const char* kinds[] = {"active", "inactive", "shown",   "hidden", "active_self", "inactive_self",
                                "text",   "prop",     "scene",   "store",  "store_absent", "log",
                                "url",    "request",  "screen",  "all",    "not"};
  if (v.isObject()) {
    for (const char* k : kinds)
      if (const Value* found = v.Find(k); found && v.members()[0].first != k) {
        // A temporary copy; the condition takes copies of what it needs, so nothing refers to it
        // after the return.
        Value reordered = Value::Object({{k, *found}});
        for (auto& [mk, mv] : v.members())
          if (mk != k) reordered.Set(mk, mv);
        return ParseCondBody(reordered, what);
      }
  }
  return ParseCondBody(v, what);
}

// Kept as 64 bits with no upper limit of its own, unlike the integers that pass through
// CheckedInt.
int64_t Megabytes(const Value& v, const std::string& what) {
  if (!v.isInt() || v.asInt() < 0) Bad(what + ": expected a whole number of megabytes of at least 0, got " + v.Dump());
  return v.asInt();
}

// The result is cast to int, so min and max must themselves lie within int's range, as they do for
// the callers here.
int CheckedInt(const Value& v, const std::string& what, int64_t min, int64_t max) {
  if (!v.isInt() || v.asInt() < min || v.asInt() > max)
    Bad(what + ": expected a whole number from " + std::to_string(min) + " to " + std::to_string(max) + ", got " +
        v.Dump());
  return static_cast<int>(v.asInt());
}

// "yyyy-MM-dd HH:mm" with a real date.
bool ValidDateTime(const std::string& s) {
  int y, mo, d, h, mi;
  char tail;
  // The extra %c detects trailing text: a count of 5 means that input ended after the minutes, 6
  // that something followed.
  if (s.size() != 16 || std::sscanf(s.c_str(), "%4d-%2d-%2d %2d:%2d%c", &y, &mo, &d, &h, &mi, &tail) != 5) return false;
  if (s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':') return false;
  static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // %2d also reads a sign, so "2024-05-01 -1:00" has the right length and separators and gives
  // hour -1; hence the tests below zero. The month must be checked before it indexes days.
  if (mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || h < 0 || mi < 0) return false;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // The table holds 29 for February. 2023-02-29 is refused because 2023 is no leap year and the
  // limit drops to 28; 2024-02-29 passes, and 2024-04-31 fails against 30.
  return d <= (mo == 2 && !leap ? 28 : days[mo - 1]);
}

// Each setting is optional, and one that is not given leaves its field in Setup as it was
// constructed. Unknown keys are refused up front, so the chain of branches needs no final else.
Setup ParseSetup(const Value& v) {
  if (!v.isObject()) Bad("setup: expected an object, got " + v.Dump());
  CheckKeys(
      v, "setup",
      {"store", "app_version", "system_language", "number_format", "device", "screen", "network", "free_mb",
       "remote_config", "now"});
  Setup s;
  for (auto& [k, m] : v.members()) {
    std::string at = "setup." + k;
    if (k == "store") {
      if (!m.isObject()) Bad(at + ": expected an object of keys and values, got " + m.Dump());
      for (auto& [key, val] : m.members()) {
        if (val.isInt())
          s.store.emplace_back(key, CheckedInt(val, at + "." + key, INT32_MIN, INT32_MAX));
        else if (val.isString())
          s.store.emplace_back(key, val.asString());
        else
          Bad(at + "." + key + ": a store value is an integer or a string, got " + val.Dump());
      }
    } else if (k == "app_version") {
      s.appVersion = StringOf(m, at);
    } else if (k == "system_language") {
      s.systemLanguage = StringOf(m, at);
      // The parsed result is used only as a test; the setup keeps the name as text.
      if (!engine::ParseSystemLanguage(*s.systemLanguage))
        Bad(at + ": " + Quoted(*s.systemLanguage) +
            " is not a system language (such as \"English\", \"French\" or \"ChineseTraditional\")");
    } else if (k == "number_format") {
      s.numberFormat = StringOf(m, at);
      if (s.numberFormat->empty() || s.numberFormat->find_first_of(" /") != std::string::npos)
        Bad(at + ": expected a locale name such as \"es_ES\" or \"en_US\", got " + Quoted(*s.numberFormat));
    } else if (k == "device") {
      s.device = NameIn(m, at, kDeviceOrientations);
    } else if (k == "screen") {
      if (!m.isObject()) Bad(at + ": expected {\"w\": width, \"h\": height}, got " + m.Dump());
      CheckKeys(m, at, {"w", "h"});
      const Value* w = m.Find("w");
      const Value* h = m.Find("h");
      if (!w || !h) Bad(at + ": expected {\"w\": width, \"h\": height}, got " + m.Dump());
      s.screen = {CheckedInt(*w, at + ".w", 1, 100000), CheckedInt(*h, at + ".h", 1, 100000)};
    } else if (k == "network") {
      s.network = NameIn(m, at, kNetworkStates);
    } else if (k == "free_mb") {
      s.freeMb = Megabytes(m, at);
    } else if (k == "remote_config") {
      if (!m.isObject() && !m.isNull()) Bad(at + ": expected a JSON object of settings, or null, got " + m.Dump());
      // Separates a remote_config given as null from one that is not given, because the value
      // alone would be null in both cases.
      s.hasRemoteConfig = true;
      s.remoteConfig = m;
    } else if (k == "now") {
      s.now = StringOf(m, at);
      if (!ValidDateTime(*s.now))
        Bad(at + ": expected a local date and time \"yyyy-MM-dd HH:mm\", got " + Quoted(*s.now));
    }
  }
  return s;
}

// Finds the step's kind among the keys in whatever order they were written, then lets one branch
// check the remaining keys and fill the fields for that kind. Fields that the kind does not use
// keep their initial values.
Step ParseStep(const Value& v) {
  using K = Step::Kind;
  if (!v.isObject() || v.members().empty()) Bad("expected a step object such as {\"wait\": 1}, got " + v.Dump());
  static const char* kinds[] = {"wait",   "until",   "expect",  "tap",           "toggle", "type",  "choose", "call",
                                "device", "network", "free_mb", "remote_config", "look",   "press", "quit"};
  const char* kind = nullptr;
  for (const char* k : kinds)
    if (v.Has(k)) {
      // {"wait": 1, "tap": "/A"} stops here, so a line cannot hide a second step that would be
      // dropped.
      if (kind) Bad(std::string("one step per line: both ") + Quoted(kind) + " and " + Quoted(k) + " given");
      kind = k;
    }
  if (!kind) {
    // A setup alone on its line never gets here, as ParseScript takes it; this catches one written
    // together with other keys.
    if (v.Has("setup")) Bad("\"setup\" may only be the first step of a script");
    Bad("unknown step " + Quoted(v.members()[0].first) +
        " (expected wait, until, expect, tap, toggle, type, choose, call, device, network, free_mb, remote_config, "
        "look, press or quit)");
  }
  // A std::string, so the comparisons below compare text; with the char pointer they would compare
  // addresses.
  std::string k = kind;
  // Not null, as the loop above has just found this key.
  const Value& arg = *v.Find(k);
  Step s;
  if (k == "wait") {
    CheckKeys(v, k, {"wait"});
    s.kind = K::Wait;
    s.seconds = NumberOf(arg, "wait");
  } else if (k == "until") {
    CheckKeys(v, k, {"until", "timeout"});
    s.kind = K::Until;
    s.condition = ParseCond(arg, "until");
    // Without a timeout, until allows 60 seconds. The field is shared with wait, where it holds
    // the length of the pause.
    s.seconds = 60;
    if (const Value* t = v.Find("timeout")) s.seconds = NumberOf(*t, "timeout");
  } else if (k == "expect") {
    CheckKeys(v, k, {"expect"});
    s.kind = K::Expect;
    s.condition = ParseCond(arg, "expect");
  } else if (k == "tap") {
    CheckKeys(v, k, {"tap"});
    s.kind = K::Tap;
    s.selector = ParseSelector(arg, "tap");
  } else if (k == "toggle") {
    CheckKeys(v, k, {"toggle", "on"});
    s.kind = K::Toggle;
    s.selector = ParseSelector(arg, "toggle");
    const Value* on = v.Find("on");
    // There is no default, so the script must state which position it wants.
    if (!on) Bad("toggle: needs \"on\": true or false");
    s.on = BoolOf(*on, "toggle.on");
  } else if (k == "type") {
    CheckKeys(v, k, {"type", "text"});
    s.kind = K::Type;
    s.selector = ParseSelector(arg, "type");
    const Value* t = v.Find("text");
    if (!t) Bad("type: needs \"text\"");
    s.text = StringOf(*t, "type.text");
  } else if (k == "choose") {
    CheckKeys(v, k, {"choose", "index"});
    s.kind = K::Choose;
    s.selector = ParseSelector(arg, "choose");
    const Value* i = v.Find("index");
    if (!i) Bad("choose: needs \"index\"");
    // Counts from 0. The upper limit is that of the type, not of the options, which are not known
    // here.
    s.index = CheckedInt(*i, "choose.index", 0, INT32_MAX);
  } else if (k == "call") {
    CheckKeys(v, k, {"call", "arg"});
    s.kind = K::Call;
    std::tie(s.className, s.operation) = ClassMember(StringOf(arg, "call"), "call");
    auto& info = RegisteredClass(s.className, "call");
    const engine::OperationInfo* op = info.FindOperation(s.operation);
    if (!op) Bad("call: class " + s.className + " has no operation " + Quoted(s.operation) + " registered");
    const Value* a = v.Find("arg");
    // Set by the presence of the key, so {"arg": null} counts as an argument given and differs
    // from no arg.
    s.hasArg = a != nullptr;
    if (a) s.arg = *a;
    if (op->arg == engine::ArgKind::None && a) Bad("call: " + s.className + "." + s.operation + " takes no argument");
    // After this check and the one before it, a is set exactly when the operation takes an
    // argument. The branch below depends on that when it dereferences a.
    if (op->arg != engine::ArgKind::None && !a)
      Bad("call: " + s.className + "." + s.operation + " needs \"arg\" (" + engine::ArgKindName(op->arg) + ")");
    if (op->arg == engine::ArgKind::Object || op->arg == engine::ArgKind::Component) {
      const Value* ref = a->isObject() ? a->Find("ref") : nullptr;
      // Scene arguments are checked for form only: null, or an object whose single key is a string
      // ref. The path is not looked up here.
      if (!a->isNull() && (!ref || !ref->isString() || a->members().size() != 1))
        Bad("call: " + s.className + "." + s.operation + " takes a scene object: give {\"ref\": \"/Path\"} or null");
    } else if (a) {
      engine::Arg out;
      // The conversion is run for its error text, where empty means that the value fits. Its
      // result is dropped, and the step keeps the JSON value.
      if (auto e = engine::ArgFromValue(*op, *a, nullptr, out); !e.empty())
        Bad("call: " + s.className + "." + s.operation + ": " + e);
    }
  } else if (k == "device") {
    CheckKeys(v, k, {"device"});
    s.kind = K::Device;
    s.text = NameIn(arg, "device", kDeviceOrientations);
  } else if (k == "network") {
    CheckKeys(v, k, {"network"});
    s.kind = K::Network;
    s.text = NameIn(arg, "network", kNetworkStates);
  } else if (k == "free_mb") {
    CheckKeys(v, k, {"free_mb"});
    s.kind = K::FreeMb;
    s.megabytes = Megabytes(arg, "free_mb");
  } else if (k == "remote_config") {
    CheckKeys(v, k, {"remote_config"});
    s.kind = K::RemoteConfig;
    // Null is accepted as well as an object, just as in the setup.
    if (!arg.isObject() && !arg.isNull())
      Bad("remote_config: expected a JSON object of settings, or null, got " + arg.Dump());
    s.document = arg;
  } else if (k == "look") {
    CheckKeys(v, k, {"look"});
    s.kind = K::Look;
    if (!arg.isObject()) Bad("look: expected {\"yaw\": Y, \"pitch\": P, \"roll\": R}, got " + arg.Dump());
    CheckKeys(arg, "look", {"yaw", "pitch", "roll"});
    // An angle left out keeps the step's initial value, so {"look": {"yaw": -30}} sets yaw alone.
    if (const Value* y = arg.Find("yaw")) s.yaw = NumberOf(*y, "look.yaw", false);
    if (const Value* p = arg.Find("pitch")) s.pitch = NumberOf(*p, "look.pitch", false);
    if (const Value* r = arg.Find("roll")) s.roll = NumberOf(*r, "look.roll", false);
  } else if (k == "press") {
    CheckKeys(v, k, {"press"});
    s.kind = K::Press;
    // The names come from the engine's input state, so a button added there is accepted here
    // without a second list to update.
    s.text = NameIn(arg, "press", engine::InputState::buttonNames());
  } else if (k == "quit") {
    CheckKeys(v, k, {"quit"});
    s.kind = K::Quit;
    // {"quit": false} is an error, because a step that does nothing is more likely a mistake.
    if (!BoolOf(arg, "quit")) Bad("quit: only {\"quit\": true} means something");
  }
  return s;
}

}  // namespace

// Entry point for a condition on its own, outside a script; its errors carry no file or line.
Condition ParseCondition(const Value& v) {
  try {
    return ParseCond(v, "condition");
  } catch (const LineError& e) {
    throw ScriptError(e.what);
  }
}

// Each line is parsed by itself, so a JSON object cannot span lines. The first error ends parsing
// with "file:line: ", and no partial script is returned.
Script ParseScript(const std::string& text, const std::string& file) {
  Script script;
  script.file = file;
  size_t pos = 0;
  int line = 0;
  bool first = true;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string raw = text.substr(pos, end - pos);
    pos = end + 1;
    // Counted before blank lines and comments are skipped, so numbers match what an editor shows,
    // starting from 1.
    ++line;
    // Accepts files with CRLF line ends; otherwise the carriage return would stay at the end of a
    // step's source text.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    size_t start = raw.find_first_not_of(" \t");
    if (start == std::string::npos || raw[start] == '#') {
      if (end == text.size()) break;
      continue;
    }
    try {
      Value v;
      std::string err;
      if (!Value::Parse(raw, v, err)) Bad("not valid JSON: " + err);
      if (v.isObject() && v.members().size() == 1 && v.members()[0].first == "setup") {
        // Comments and blank lines may precede the setup, since they leave first unchanged. A
        // second setup is refused too, because the earlier one has already cleared it.
        if (!first) Bad("\"setup\" may only be the first step of a script");
        script.setup = ParseSetup(v.members()[0].second);
        script.setup->line = line;
      } else {
        Step s = ParseStep(v);
        s.line = line;
        // Keeps the line as written, minus its indentation.
        s.source = raw.substr(start);
        script.steps.push_back(std::move(s));
      }
      first = false;
    } catch (const LineError& e) {
      throw ScriptError(file + ":" + std::to_string(line) + ": " + e.what);
    }
    if (end == text.size()) break;
  }
  return script;
}

// A runtime_error from reading becomes a ScriptError, so callers can treat an unreadable file like
// a malformed one. The path also serves as the file name in messages.
Script LoadScript(const std::string& path) {
  std::string text;
  try {
    text = ReadFile(path);
  } catch (const std::runtime_error& e) {
    throw ScriptError(e.what());
  }
  return ParseScript(text, path);
}

}  // namespace ward360::app
