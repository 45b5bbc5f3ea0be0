/*
 * Turns trace events into lines a person can follow, folding repeats together. Write is the entry:
 * it keeps a portrait event in twinWait_ until the next event shows whether its landscape twin
 * follows, gathers a frame's progress in pending_, and keeps text changes in held_ while some work
 * is listed in open_. FlushTwin, EmitPending and FlushHeld let these go ahead of a later event's
 * own line, which keeps the order of time. Finish, which End calls too, releases what is still
 * waiting, so a session has to end with one of them.
 */
#include "app/transcript.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ward360::app {

namespace {

using Json = nlohmann::ordered_json;

// A string comes back without quotes, another value as its JSON text, a missing field as empty
// text. The replace handler swaps bytes that are not UTF-8 for a replacement character, where dump
// would throw by default.
std::string Str(const Json& f, const char* key) {
  auto it = f.find(key);
  if (it == f.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  return it->dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Keeps the JSON quotes and escapes, so a line break inside a value is written as \n and the event
// stays on one line.
std::string Quoted(const Json& f, const char* key) {
  auto it = f.find(key);
  if (it == f.end()) return "\"\"";
  if (it->is_string()) return it->dump(-1, ' ', false, Json::error_handler_t::replace);
  return it->dump();
}

// A missing field and one that is not a boolean both read as false. Callers that must tell absent
// from false test contains as well.
bool Flag(const Json& f, const char* key) {
  auto it = f.find(key);
  return it != f.end() && it->is_boolean() && it->get<bool>();
}

std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3g", v);
  return buf;
}

std::string ProgressText(const Json& f, double fraction) {
  // The small addend makes up for binary rounding: 0.29 * 100 comes out just below 29, and floor
  // alone would print 28%.
  std::string s = Str(f, "kind") + " " + Str(f, "target") + " " +
                  std::to_string(static_cast<int>(std::floor(fraction * 100 + 1e-9))) + "%";
  auto bytes = f.find("bytes");
  auto total = f.find("total");
  if (bytes != f.end() && total != f.end() && bytes->is_number() && total->is_number()) {
    char buf[64];
    // Megabytes of 1,000,000 bytes, as the application's own size texts count them.
    std::snprintf(buf, sizeof buf, " (%.1f of %.1f MB)", bytes->get<double>() / 1e6, total->get<double>() / 1e6);
    s += buf;
  }
  return s;
}

// The other fields of an event, for kinds the transcript has no words of its own for.
std::string Rest(const Json& f, std::initializer_list<const char*> skip) {
  std::string out;
  for (auto& [k, v] : f.items()) {
    bool skipped = false;
    for (auto* s : skip) skipped |= k == s;
    if (skipped) continue;
    out +=
        " " + k + "=" + (v.is_string() ? v.get<std::string>() : v.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  return out;
}

}  // namespace

std::string TimeStamp(double t) {
  char buf[32];
  // The width of 7 counts the point and decimals: 3.033 prints as "[  3.033]". Columns line up
  // until t reaches 1000 seconds.
  std::snprintf(buf, sizeof buf, "[%7.3f]", t);
  return buf;
}

std::string DescribeEvent(const Event& e) {
  const Json& f = e.fields;
  const std::string& ev = e.ev;
  if (ev == "scene") return "scene opened " + Str(f, "name");
  if (ev == "active") return std::string(Flag(f, "on") ? "panel shown " : "panel hidden ") + Str(f, "path");
  if (ev == "text") return "text " + Str(f, "path") + " " + Quoted(f, "value");
  if (ev == "alpha") {
    auto v = f.find("value");
    return "alpha " + Str(f, "path") + " " +
           (v != f.end() && v->is_number() ? Number(v->get<double>()) : Str(f, "value"));
  }
  if (ev == "store") {
    if (Flag(f, "deleted")) return "store " + Str(f, "key") + " deleted";
    return "store " + Str(f, "key") + " = " + Quoted(f, "value");
  }
  // Empty text returned from here makes Write drop the event. An event without a shown field is
  // described as an ordinary log line.
  if (ev == "log") {
    // The application's own notes to its developers are the trace's; errors stay in view.
    if (f.contains("shown") && !Flag(f, "shown") && !Flag(f, "error")) return {};
    std::string s = std::string(Flag(f, "error") ? "log error " : "log ") + Quoted(f, "msg");
    if (f.contains("shown") && !Flag(f, "shown")) s += " (not shown)";
    return s;
  }
  if (ev == "url") return "opened address " + Str(f, "address");
  if (ev == "url_refused") return "did not open address " + Str(f, "address") + ": " + Str(f, "reason");
  if (ev == "video" || ev == "audio")
    return ev + " " + Str(f, "path") + " " + Str(f, "state") + Rest(f, {"path", "state"});
  if (ev == "screen") return "screen" + Rest(f, {});
  if (ev == "request") {
    std::string s = "request " + Str(f, "kind");
    if (f.contains("target")) s += " " + Str(f, "target");
    if (f.contains("ok")) s += Flag(f, "ok") ? " ok" : " failed";
    // A failure reads as "failed: detail"; otherwise the detail goes in brackets, as in "ok
    // (detail)".
    if (f.contains("detail") && !Str(f, "detail").empty())
      s += (f.contains("ok") && !Flag(f, "ok") ? ": " : " (") + Str(f, "detail") +
           (f.contains("ok") && !Flag(f, "ok") ? "" : ")");
    if (!Str(f, "error").empty()) s += " (reason: " + Str(f, "error") + ")";
    return s;
  }
  if (ev == "step") {
    auto step = f.find("step");
    return "> line " + Str(f, "line") + ": " +
           (step != f.end() ? step->dump(-1, ' ', false, Json::error_handler_t::replace) : "");
  }
  if (ev == "quit") return "application quit";
  if (ev == "note") return Str(f, "msg");
  return ev + Rest(f, {});
}

void Transcript::Line(const std::string& text) {
  // A progress line redrawn on a terminal has no line break yet; without this one the new text
  // would run on from it.
  if (lineOpen_) {
    std::fputc('\n', out_);
    lineOpen_ = false;
  }
  std::fputs(text.c_str(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

// Prints the held texts that no progress line has carried, then empties the list. "/Canvas/Title"
// is paired with "/CanvasLand/Title" when both hold the same value, and one line speaks for the
// two.
void Transcript::FlushHeld() {
  const std::string portrait = "/Canvas/", landscape = "/CanvasLand/";
  auto twinOf = [&](const HeldText& h) -> const HeldText* {
    if (h.path.rfind(portrait, 0) != 0) return nullptr;
    for (auto& o : held_)
      if (!o.shown && o.value == h.value && o.path == landscape + h.path.substr(portrait.size())) return &o;
    return nullptr;
  };
  // Pointers into held_, which stay valid because nothing is added before the clear at the end. A
  // twin noted here is passed over when the loop reaches it.
  std::vector<const HeldText*> folded;
  for (auto& h : held_) {
    if (h.shown || std::find(folded.begin(), folded.end(), &h) != folded.end()) continue;
    const HeldText* twin = twinOf(h);
    if (twin) folded.push_back(twin);
    Line(TimeStamp(h.t) + " text " + h.path + " " + Json(h.value).dump(-1, ' ', false, Json::error_handler_t::replace) +
         (twin ? " and its landscape twin" : ""));
  }
  held_.clear();
}

void Transcript::Close(const std::string& key) {
  // The count from erase keeps a key that was not open from releasing anything. With two downloads
  // running, the end of the first leaves the texts held for the second.
  if (open_.erase(key) && open_.empty()) FlushHeld();
}

void Transcript::Progress(const Event& e) {
  auto it = e.fields.find("fraction");
  double fraction = it != e.fields.end() && it->is_number() ? std::clamp(it->get<double>(), 0.0, 1.0) : 0.0;
  std::string key = Str(e.fields, "kind") + " " + Str(e.fields, "target");
  int tenth = static_cast<int>(std::floor(fraction * 10 + 1e-9));
  // A key not seen before starts at -1, which no tenth equals, and fresh lets its first report
  // through even at 0%.
  auto [entry, fresh] = open_.try_emplace(key, -1);
  // A key already waiting in this frame takes the newer values in place, so it gets one line with
  // its latest state.
  for (auto& p : pending_)
    if (p.key == key) {
      p.event = e;
      p.fraction = fraction;
      entry->second = tenth;
      return;
    }
  // Away from a terminal a report passes when it is the first, enters another tenth or is
  // complete: 0.12 and then 0.19 are both in tenth 1, so the second is dropped. A terminal redraws
  // one line and takes them all.
  if (!(terminal_ || fresh || entry->second != tenth || fraction >= 1.0)) return;
  entry->second = tenth;
  pending_.push_back({key, e, fraction});
}

void Transcript::EmitPending() {
  auto lines = std::move(pending_);
  pending_.clear();
  for (auto& p : lines) {
    std::string text = TimeStamp(p.event.t) + " " + ProgressText(p.event.fields, p.fraction);
    // The texts the app shows meanwhile, each once (a landscape twin says the same).
    std::vector<const std::string*> said;
    for (auto& h : held_) {
      // Set before the twin test, so a landscape text that is skipped counts as shown too. The
      // entries stay in held_ and are repeated on later progress lines; the mark only keeps
      // FlushHeld from printing them again.
      h.shown = true;
      if (std::any_of(said.begin(), said.end(), [&](const std::string* v) { return *v == h.value; }) &&
          h.path.rfind("/CanvasLand/", 0) == 0)
        continue;
      text += (said.empty() ? " on screen " : " ") + Json(h.value).dump(-1, ' ', false, Json::error_handler_t::replace);
      said.push_back(&h.value);
    }
    if (terminal_) {
      // The carriage return goes back to the start of the line and the escape sequence clears to
      // its end, so a shorter text leaves no tail of a longer one.
      std::fputs(("\r" + text + "\x1b[K").c_str(), out_);
      lineOpen_ = true;
      std::fflush(out_);
    } else {
      Line(text);
    }
    // Complete work ends its redrawn line, so that the final state stays on the screen, and then
    // closes its key, which may release held texts.
    if (p.fraction >= 1.0) {
      if (lineOpen_) {
        std::fputc('\n', out_);
        lineOpen_ = false;
        std::fflush(out_);
      }
      Close(p.key);
    }
  }
}

namespace {

// "/Canvas/X" for an event of a portrait panel or text that a landscape twin may repeat.
bool IsPortraitOfTwins(const Event& e) {
  return (e.ev == "active" || e.ev == "text" || e.ev == "alpha") && Str(e.fields, "path").rfind("/Canvas/", 0) == 0;
}

// Whether b is a's landscape twin saying the same in the same frame.
bool IsTwinOf(const Event& b, const Event& a) {
  if (b.ev != a.ev || b.frame != a.frame) return false;
  const std::string pa = Str(a.fields, "path"), pb = Str(b.fields, "path");
  // The path of a has to start with "/Canvas/", as IsPortraitOfTwins made sure before the event
  // was put in twinWait_; substr throws on a path shorter than that prefix.
  if (pb != "/CanvasLand/" + pa.substr(std::string("/Canvas/").size())) return false;
  // Apart from the path, all fields have to agree: a landscape panel set to another alpha gets its
  // own line.
  Json fa = a.fields, fb = b.fields;
  fa.erase("path");
  fb.erase("path");
  return fa == fb;
}

}  // namespace

void Transcript::FlushTwin() {
  if (!twinWait_) return;
  Event e = std::move(*twinWait_);
  twinWait_.reset();
  Line(TimeStamp(e.t) + " " + DescribeEvent(e));
}

void Transcript::Write(const Event& e) {
  // Byte counts of a download are the trace's; a reader follows its progress line instead.
  if (e.ev == "download") return;
  // The waiting event is older than e, so it is settled before e can print anything. Only the next
  // event can be its twin, though a download event in between does not part them, having returned
  // above.
  if (twinWait_) {
    if (IsTwinOf(e, *twinWait_)) {
      Event portrait = std::move(*twinWait_);
      twinWait_.reset();
      Line(TimeStamp(portrait.t) + " " + DescribeEvent(portrait) + " and its landscape twin");
      return;
    }
    FlushTwin();
  }
  // Texts of the same frame are let in before the progress is printed, so that they can join its
  // line. A new frame or another kind of event ends the gathering.
  if (!pending_.empty() && (e.frame != pending_.front().event.frame || (e.ev != "text" && e.ev != "progress")))
    EmitPending();
  if (e.ev == "progress") {
    Progress(e);
    return;
  }
  if (e.ev == "text" && !open_.empty()) {
    std::string path = Str(e.fields, "path");
    std::string value = Str(e.fields, "value");
    // One entry per path, holding its latest value. A changed value starts afresh as not yet
    // shown, with the new time; the same value again keeps both its time and its mark.
    for (auto& h : held_)
      if (h.path == path) {
        if (h.value != value) h = {path, value, e.t, false};
        return;
      }
    held_.push_back({path, value, e.t, false});
    return;
  }
  // Work that ends here prints what it held first: those texts changed earlier.
  if (e.ev == "scene" || e.ev == "quit") {
    open_.clear();
    FlushHeld();
  } else if (e.ev == "request") {
    const std::string kind = Str(e.fields, "kind"), target = Str(e.fields, "target");
    // The key has to be built as Progress builds it; otherwise the work would stay open and texts
    // would go on being held.
    Close(kind + " " + target);
    // A load or scene load that had to download first traced its bytes as a download of its key
    // (a size asked of the same key meanwhile ends nothing).
    if (kind == "load" || kind == "scene-load") Close("download " + target);
  }
  std::string d = DescribeEvent(e);
  // Leaving before FlushHeld keeps an event with nothing to say, such as an unshown log note, from
  // releasing texts that wait for the next progress line.
  if (d.empty()) return;
  // Texts held for the work's next line changed before this event: they come first.
  FlushHeld();
  if (IsPortraitOfTwins(e)) {
    twinWait_ = e;
    return;
  }
  Line(TimeStamp(e.t) + " " + d);
}

// The order matters: the waiting twin is the oldest, and EmitPending marks the texts it carries as
// shown, so FlushHeld after it prints only the rest.
void Transcript::Finish() {
  FlushTwin();
  EmitPending();
  open_.clear();
  FlushHeld();
  if (lineOpen_) {
    std::fputc('\n', out_);
    lineOpen_ = false;
  }
  std::fflush(out_);
}

void Transcript::End(double t, const std::string& outcome) {
  // Everything still waiting goes out first, which makes the outcome the last line.
  Finish();
  Line(TimeStamp(t) + " " + outcome);
}

}  // namespace ward360::app
