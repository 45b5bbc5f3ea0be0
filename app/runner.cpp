/*
 * Plays a session script against the running application and stops at the first step that fails.
 * RunScript hands each step to Execute, which logs it and then passes it to the wait, condition,
 * widget, call or device code; an empty string coming back means the step passed. Waits,
 * conditions and quitting advance simulated time through Frame, so they share one pacing, whose
 * anchor (a wall time paired with a simulated time) carries over from one frame to the next.
 */
#include "app/runner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "app/selector.h"
#include "app/ui_bridge.h"
#include "platform/engine/registry.h"

namespace ward360::app {

namespace {

// Has to match the simulated time that one rt_.Step() adds, because Frame derives the next frame's
// due time from it.
constexpr double kFrameSeconds = 1.0 / 30.0;
// Absorbs rounding in the summed frame times: if 30 frames add up to 0.9999999999 s, a one-second
// wait still ends there instead of running a 31st frame.
constexpr double kEpsilon = 1e-9;

std::string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g s", s);
  return buf;
}

// Object arguments of a call name objects by path in the open scenes.
class OpenScenesContext : public engine::LoadContext {
 public:
  explicit OpenScenesContext(const engine::Runtime& rt) : rt_(rt) {}
  engine::GameObject* ResolveObject(std::string_view path, std::string& error) override {
    auto* o = rt_.FindPath(path);
    if (!o) error = "no object " + std::string(path) + " in the open scenes";
    return o;
  }
  // Asset arguments are refused here, so the key serves just to name the asset in the message.
  std::shared_ptr<engine::Asset> ResolveAsset(std::string_view key, const std::type_info&,
                                              std::string& error) override {
    error = "a call cannot pass the asset \"" + std::string(key) + "\"";
    return nullptr;
  }

 private:
  const engine::Runtime& rt_;
};

}  // namespace

Pacing ParseSpeed(const std::string& speed) {
  Pacing p;
  if (speed == "max") return p;
  char* end = nullptr;
  double f = std::strtod(speed.c_str(), &end);
  // The end check refuses trailing text such as "2x", and isfinite refuses "inf" and "nan", which
  // strtod accepts as numbers.
  if (speed.empty() || *end != '\0' || !std::isfinite(f) || f <= 0)
    throw std::runtime_error("--speed: expected \"max\" or a factor above 0, got \"" + speed + "\"");
  p.max = false;
  p.factor = f;
  return p;
}

void Runner::Frame() {
  bool paced = !pacing_.max || rt_.realWorkInFlight() > 0;
  // An operation that ended is progress: the next one (often started by its completion) gets
  // its own frame of lead instead of waiting out the previous one's.
  uint64_t ended = rt_.realWorkEnded();
  bool progressed = ended != endedSeen_;
  endedSeen_ = ended;
  if (!paced) {
    // Unpaced frames let simulated time run far ahead of the wall clock. With an old anchor, 600
    // simulated seconds run in one real second would make the next paced frame wait about 599
    // seconds.
    anchored_ = false;
  } else {
    double factor = pacing_.max ? 1.0 : pacing_.factor;
    // With a factor, the anchor is set once and kept, so due times come from one origin and sleep
    // errors don't add up. At max speed it moves whenever an operation has ended.
    if (!anchored_ || (pacing_.max && progressed)) {
      anchored_ = true;
      anchorWall_ = wallNow();
      anchorSim_ = rt_.time();
    }
    // Wall time at which a simulated time is due: at factor 2, a frame 1/30 s past the anchor is
    // due about 16.7 ms after it.
    auto wallAt = [&](double sim) {
      return anchorWall_ + std::chrono::duration_cast<WallClock::duration>(
                               std::chrono::duration<double>((sim - anchorSim_) / factor));
    };
    auto at = wallAt(rt_.time() + kFrameSeconds);
    if (!pacing_.max) {
      if (at > wallNow()) sleepUntil(at);
    } else {
      // A completion may start this frame early, but not before the previous frame's due time.
      auto floor = wallAt(rt_.time());
      if (floor > wallNow()) sleepUntil(floor);
      // Example from a fresh anchor: the first frame is due at 33 ms, but a post at 1 ms lets it
      // run then. The second may not start before 33 ms, unless an operation ended in between and
      // moved the anchor.
      if (at > wallNow()) waitForPost(at);
    }
  }
  rt_.Step();
}

void Runner::RunFor(double seconds) {
  double end = rt_.time() + seconds - kEpsilon;
  while (rt_.time() < end && !rt_.hasQuit()) Frame();
}

Outcome Runner::Check(const Condition& c) const {
  EvalContext ctx{rt_, events_, screen};
  return Evaluate(c, ctx);
}

std::string Runner::Until(const Step& s) {
  double start = rt_.time();
  for (;;) {
    Outcome o = Check(s.condition);
    // Checked before the time limit, so a limit of 0 still gets one look and a condition that
    // becomes true on the last frame passes. Quitting also ends the wait without a failure;
    // RunScript notes the quit if steps remain.
    if (o.ok || rt_.hasQuit()) return {};
    if (rt_.time() - start >= s.seconds - kEpsilon)
      return "waited " + Seconds(s.seconds) + " for " + o.expected + ", saw " + o.seen;
    Frame();
  }
}

std::string Runner::Call(const Step& s) {
  engine::Component* target = rt_.FindComponentByName(s.className, true);
  if (!target)
    return "call " + s.className + "." + s.operation + ": no component of class " + s.className + " in the open scenes";
  const engine::OperationInfo* op = target->classInfo() ? target->classInfo()->FindOperation(s.operation) : nullptr;
  if (!op)
    return "call: the " + std::string(target->typeName()) + " on " + target->gameObject().path() +
           " has no operation " + s.operation;
  engine::Arg arg;
  if (s.hasArg) {
    OpenScenesContext ctx(rt_);
    // The argument is converted before the call, so a bad one fails the step without the operation
    // having run. Without an argument, arg keeps its default state.
    if (auto e = engine::ArgFromValue(*op, s.arg, &ctx, arg); !e.empty())
      return "call " + s.className + "." + s.operation + ": " + e;
  }
  engine::CallByName(*target, s.operation, arg);
  return {};
}

std::string Runner::OnWidget(const Step& s) {
  static const char* verbs[] = {"tap", "toggle", "type", "choose"};
  const char* verb = s.kind == Step::Kind::Tap      ? verbs[0]
                     : s.kind == Step::Kind::Toggle ? verbs[1]
                     : s.kind == Step::Kind::Type   ? verbs[2]
                                                    : verbs[3];
  Resolved r = Resolve(s.selector, rt_);
  if (r.objects.empty()) return std::string(verb) + " " + s.selector.Describe() + ": " + r.why;
  // When the selector matches several objects, the first one is used.
  engine::GameObject& o = *r.objects[0];
  std::string why;
  switch (s.kind) {
    case Step::Kind::Tap: why = ui::Tap(o); break;
    case Step::Kind::Toggle: why = ui::SetToggle(o, s.on); break;
    case Step::Kind::Type: why = ui::Type(o, s.text); break;
    default: why = ui::Choose(o, s.index); break;
  }
  if (why.empty()) return {};
  return std::string(verb) + " " + s.selector.Describe() + ": " + why;
}

void Runner::SecretTexts(const Condition& c, std::vector<std::string>& out) {
  if (c.kind == Condition::Kind::Text) {
    Resolved r = Resolve(c.selector, rt_);
    if (!r.objects.empty() && ui::IsSecretInput(*r.objects[0])) out.push_back(c.text);
  }
  for (auto& child : c.children) SecretTexts(child, out);
}

void Runner::Redact(nlohmann::ordered_json& step, const std::vector<std::string>& secrets) {
  if (step.is_object()) {
    for (auto& [k, v] : step.items()) {
      // Compares by value, not by the input the condition names, so the same string expected of an
      // ordinary label in this step is hidden too.
      if ((k == "equals" || k == "contains") && v.is_string() &&
          std::find(secrets.begin(), secrets.end(), v.get<std::string>()) != secrets.end())
        v = "[redacted]";
      else
        Redact(v, secrets);
    }
  } else if (step.is_array()) {
    for (auto& item : step) Redact(item, secrets);
  }
}

std::string Runner::Execute(const Step& s) {
  nlohmann::ordered_json fields;
  fields["line"] = s.line;
  // Parsing with exceptions off yields a discarded value on bad JSON; the step is then logged as
  // its plain source text.
  fields["step"] = nlohmann::ordered_json::parse(s.source, nullptr, false);
  if (fields["step"].is_discarded()) fields["step"] = s.source;
  if (s.kind == Step::Kind::Type) {
    // What is typed into a password field is a secret even in a script.
    Resolved target = Resolve(s.selector, rt_);
    if (!target.objects.empty() && ui::IsSecretInput(*target.objects[0]) && fields["step"].is_object())
      fields["step"]["text"] = "[redacted]";
  } else if (s.kind == Step::Kind::Expect || s.kind == Step::Kind::Until) {
    // So is the text a condition expects of one.
    std::vector<std::string> secrets;
    SecretTexts(s.condition, secrets);
    if (!secrets.empty()) Redact(fields["step"], secrets);
  }
  // Logged before the step runs, so a step that fails or throws is still in the log. The fields
  // are moved away here, so any redaction has to come earlier.
  events_.Record("step", std::move(fields));
  using K = Step::Kind;
  switch (s.kind) {
    case K::Wait: RunFor(s.seconds); return {};
    case K::Until: return Until(s);
    case K::Expect: {
      Outcome o = Check(s.condition);
      if (o.ok) return {};
      return "expected " + o.expected + ", saw " + o.seen;
    }
    case K::Tap:
    case K::Toggle:
    case K::Type:
    case K::Choose: return OnWidget(s);
    case K::Call: return Call(s);
    case K::Quit:
      // Frames keep running until the runtime reports that it has quit, so the step doesn't return
      // while the quit is still pending.
      rt_.Quit();
      while (!rt_.hasQuit()) Frame();
      return {};
    case K::Device:
    case K::Network:
    case K::FreeMb:
    case K::RemoteConfig:
    case K::Look:
    case K::Press:
    case K::Screenshot:
      if (!deviceStep) return "this run has no device to change";
      return deviceStep(s);
  }
  return {};
}

bool Runner::RunScript(const Script& script, std::string& failure) {
  stepsRun_ = 0;
  for (const Step& s : script.steps) {
    // Tested before each step, so a quit during the last step ends the script without a note.
    if (rt_.hasQuit()) {
      events_.Record(
          "note", {{"msg", "the application quit; script lines from " + std::to_string(s.line) + " on were not run"}});
      return true;
    }
    std::string why;
    // Counted before Execute, so a step that fails or throws is included.
    ++stepsRun_;
    try {
      why = Execute(s);
    } catch (const std::exception& e) {
      // An exception leaves as engine::Error with the file and line in front, whereas a step that
      // merely fails returns false with its message in failure.
      throw engine::Error(script.file + ":" + std::to_string(s.line) + ": " + e.what());
    }
    if (!why.empty()) {
      failure = script.file + ":" + std::to_string(s.line) + ": " + why;
      return false;
    }
  }
  return true;
}

}  // namespace ward360::app
