// The transcript and the trace file say the same events: readable lines for a person, JSON lines
// for tools; secrets reach neither.
#include "app/transcript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/event_log.h"
#include "app/trace_file.h"
#include "platform/engine.h"

namespace ward360::app {
namespace {

Event Ev(const std::string& ev, nlohmann::ordered_json fields, double t = 3.0333) {
  Event e;
  e.ev = ev;
  e.t = t;
  e.frame = std::lround(t * 30);
  e.fields = std::move(fields);
  return e;
}

// What a Transcript writes for the events, as text.
std::string Transcribe(const std::vector<Event>& events, bool terminal) {
  char* buf = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&buf, &size);
  {
    Transcript t(out, terminal);
    for (auto& e : events) t.Write(e);
    t.Finish();
  }
  std::fclose(out);
  std::string s(buf, size);
  std::free(buf);
  return s;
}

TEST(TranscriptTest, OneReadableLinePerEvent) {
  struct Case {
    Event event;
    const char* line;
  } cases[] = {
      {Ev("active", {{"path", "/Canvas/Splash"}, {"on", true}}), "panel shown /Canvas/Splash"},
      {Ev("active", {{"path", "/Canvas/Splash"}, {"on", false}}), "panel hidden /Canvas/Splash"},
      {Ev("text", {{"path", "/Canvas/Title"}, {"value", "Hola \"Ana\""}}), "text /Canvas/Title \"Hola \\\"Ana\\\"\""},
      {Ev("scene", {{"name", "Main"}}), "scene opened Main"},
      {Ev("alpha", {{"path", "/Canvas/Splash"}, {"value", 0.0}}), "alpha /Canvas/Splash 0"},
      {Ev("store", {{"key", "REGISTRO_DATE"}, {"value", "2024-01-01 09:00"}}),
       "store REGISTRO_DATE = \"2024-01-01 09:00\""},
      {Ev("store", {{"key", "LEVEL"}, {"value", 3}}), "store LEVEL = 3"},
      {Ev("store", {{"key", "LEVEL"}, {"deleted", true}}), "store LEVEL deleted"},
      {Ev("log", {{"msg", "no such row"}, {"shown", false}, {"error", true}}), "log error \"no such row\" (not shown)"},
      {Ev("url", {{"address", "https://example.org/terms"}}), "opened address https://example.org/terms"},
      {Ev("url_refused", {{"address", "file:///x"}, {"reason", "refused \"file:///x\": only http"}}),
       "did not open address file:///x: refused \"file:///x\": only http"},
      {Ev("video", {{"path", "/Video"}, {"state", "play"}, {"frame", 12}}), "video /Video play frame=12"},
      {Ev("request", {{"kind", "probe"}, {"target", "127.0.0.1"}, {"ok", true}, {"detail", "20 ms"}}),
       "request probe 127.0.0.1 ok (20 ms)"},
      {Ev("request",
          {{"kind", "remote-config"}, {"target", "http://127.0.0.1:1/r"}, {"ok", false}, {"detail", "default"}}),
       "request remote-config http://127.0.0.1:1/r failed: default"},
      {Ev("request", {{"kind", "remote-config"}, {"target", "http://127.0.0.1:1/r"}, {"ok", false},
                      {"detail", "default"}, {"error", "connection refused"}}),
       "request remote-config http://127.0.0.1:1/r failed: default (reason: connection refused)"},
      {Ev("step", {{"line", 7}, {"step", {{"tap", "/Canvas/Go"}}}}), "> line 7: {\"tap\":\"/Canvas/Go\"}"},
      {Ev("quit", nlohmann::ordered_json::object()), "application quit"},
  };
  for (auto& c : cases) EXPECT_EQ(Transcribe({c.event}, false), std::string("[  3.033] ") + c.line + "\n");
  // A note of the application to its developers stays in the trace only.
  EXPECT_EQ(Transcribe({Ev("log", {{"msg", "Insert Successfully"}, {"shown", false}})}, false), "");
}

TEST(TranscriptTest, ALandscapeTwinSayingTheSameFoldsIntoThePortraitLine) {
  auto at = [](Event e, int64_t frame) {
    e.frame = frame;
    return e;
  };
  std::vector<Event> events = {
      at(Ev("active", {{"path", "/Canvas/Splash"}, {"on", true}}), 1),
      at(Ev("active", {{"path", "/CanvasLand/Splash"}, {"on", true}}), 1),
      at(Ev("text", {{"path", "/Canvas/Size"}, {"value", "30MB"}}), 1),
      at(Ev("text", {{"path", "/CanvasLand/Size"}, {"value", "3MB"}}), 1),  // not alike: two lines
      at(Ev("active", {{"path", "/Canvas/Done"}, {"on", true}}), 1),
      at(Ev("active", {{"path", "/CanvasLand/Done"}, {"on", true}}), 2),  // a frame later
      at(Ev("active", {{"path", "/Canvas/Last"}, {"on", false}}), 3),
  };
  EXPECT_EQ(Transcribe(events, false),
            "[  3.033] panel shown /Canvas/Splash and its landscape twin\n"
            "[  3.033] text /Canvas/Size \"30MB\"\n[  3.033] text /CanvasLand/Size \"3MB\"\n"
            "[  3.033] panel shown /Canvas/Done\n[  3.033] panel shown /CanvasLand/Done\n"
            "[  3.033] panel hidden /Canvas/Last\n");
}

TEST(TranscriptTest, ProgressIsALinePerTenthOffATerminalAndOneLineInPlaceOnIt) {
  std::vector<Event> events;
  for (int i = 0; i <= 40; ++i)
    events.push_back(Ev("progress",
                        {{"kind", "download"},
                         {"target", "main"},
                         {"fraction", i / 40.0},
                         {"bytes", i * 750000},
                         {"total", 40 * 750000}},
                        i * 0.1));
  events.push_back(Ev("scene", {{"name", "Next"}}, 5));
  std::string plain = Transcribe(events, false);
  EXPECT_NE(plain.find("[  0.000] download main 0% (0.0 of 30.0 MB)\n"), std::string::npos) << plain;
  EXPECT_NE(plain.find("[  2.000] download main 50% (15.0 of 30.0 MB)\n"), std::string::npos) << plain;
  EXPECT_NE(plain.find("download main 100% (30.0 of 30.0 MB)\n[  5.000] scene opened Next\n"), std::string::npos)
      << plain;
  EXPECT_EQ(std::count(plain.begin(), plain.end(), '\n'), 12);

  std::string tty = Transcribe(events, true);
  EXPECT_EQ(std::count(tty.begin(), tty.end(), '\r'), 41);
  // The line ends once, when the work is done, before the next line.
  EXPECT_NE(tty.find("100% (30.0 of 30.0 MB)\x1b[K\n[  5.000] scene opened Next\n"), std::string::npos);
  EXPECT_EQ(std::count(tty.begin(), tty.end(), '\n'), 2);
}

TEST(TranscriptTest, TextsThatChangeDuringLongWorkJoinItsLine) {
  std::vector<Event> events;
  for (int i = 0; i <= 20; ++i) {
    double t = 1 + i * 0.1;
    // As in a frame: the download reports, then the app's texts follow it.
    events.push_back(Ev("progress", {{"kind", "download"}, {"target", "main"}, {"fraction", i / 20.0}}, t));
    events.push_back(Ev("text", {{"path", "/Canvas/Download/Percent"}, {"value", std::to_string(i * 5) + "%"}}, t));
    events.push_back(Ev("text", {{"path", "/Canvas/Download/Time"}, {"value", std::to_string(20 - i) + " s"}}, t));
    if (i == 20) events.push_back(Ev("text", {{"path", "/Canvas/Download/Time"}, {"value", "done"}}, t));
    if (i == 10) events.push_back(Ev("active", {{"path", "/Canvas/Warning"}, {"on", true}}, t));
  }
  events.push_back(Ev("request", {{"kind", "download"}, {"target", "main"}, {"ok", true}}, 3.1));
  events.push_back(Ev("text", {{"path", "/Canvas/Done"}, {"value", "Ready"}}, 3.2));
  std::string plain = Transcribe(events, false);
  EXPECT_NE(plain.find("[  1.000] download main 0% on screen \"0%\" \"20 s\"\n"), std::string::npos) << plain;
  EXPECT_NE(plain.find("[  2.000] download main 50% on screen \"50%\" \"10 s\"\n[  2.000] panel shown /Canvas/Warning\n"),
            std::string::npos)
      << plain;
  EXPECT_NE(plain.find("[  3.000] download main 100% on screen \"100%\" \"done\"\n[  3.100] request download main ok\n"
                       "[  3.200] text /Canvas/Done \"Ready\"\n"),
            std::string::npos)
      << plain;
  EXPECT_EQ(plain.find("text /Canvas/Download"), std::string::npos) << "shown on the progress lines only";

  // Work that fails ends with its request; texts it held after its last line are printed then.
  std::vector<Event> failed = {
      Ev("progress", {{"kind", "download"}, {"target", "main"}, {"fraction", 0.31}}, 1),
      Ev("text", {{"path", "/Canvas/Download/Percent"}, {"value", "32%"}}, 1.1),
      Ev("request", {{"kind", "download"}, {"target", "main"}, {"ok", false}, {"detail", "connection cut"}}, 1.2),
      Ev("text", {{"path", "/Canvas/Error"}, {"value", "Retry"}}, 1.3)};
  // Twins held alike print once.
  std::vector<Event> twins = {
      Ev("progress", {{"kind", "download"}, {"target", "main"}, {"fraction", 0.31}}, 1),
      Ev("text", {{"path", "/Canvas/Download/Percent"}, {"value", "32%"}}, 1.1),
      Ev("text", {{"path", "/CanvasLand/Download/Percent"}, {"value", "32%"}}, 1.1),
      Ev("request", {{"kind", "download"}, {"target", "main"}, {"ok", true}}, 1.2)};
  EXPECT_EQ(Transcribe(twins, false),
            "[  1.000] download main 31%\n[  1.100] text /Canvas/Download/Percent \"32%\" and its landscape twin\n"
            "[  1.200] request download main ok\n");
  EXPECT_EQ(Transcribe(failed, false),
            "[  1.000] download main 31%\n[  1.100] text /Canvas/Download/Percent \"32%\"\n"
            "[  1.200] request download main failed: connection cut\n[  1.300] text /Canvas/Error \"Retry\"\n");
  // A load that downloads first traces its bytes as a download of its key; its request ends both.
  std::vector<Event> load = {
      Ev("progress", {{"kind", "download"}, {"target", "thumb"}, {"fraction", 0.31}}, 1),
      Ev("text", {{"path", "/Canvas/Title"}, {"value", "Ward round"}}, 1.1),
      Ev("request", {{"kind", "load"}, {"target", "thumb"}, {"ok", false}, {"detail", "cut"}}, 1.2),
      Ev("text", {{"path", "/Canvas/Error"}, {"value", "Retry"}}, 1.3)};
  // Another line in the middle of the work: the texts held before it come first, in time order.
  std::vector<Event> between = {
      Ev("progress", {{"kind", "download"}, {"target", "main"}, {"fraction", 0.31}}, 1),
      Ev("text", {{"path", "/Canvas/Download/Percent"}, {"value", "33%"}}, 1.1),
      Ev("active", {{"path", "/Canvas/Warning"}, {"on", true}}, 1.2),
      Ev("progress", {{"kind", "download"}, {"target", "main"}, {"fraction", 0.41}}, 1.3)};
  EXPECT_EQ(Transcribe(between, false),
            "[  1.000] download main 31%\n[  1.100] text /Canvas/Download/Percent \"33%\"\n"
            "[  1.200] panel shown /Canvas/Warning\n[  1.300] download main 41%\n");
  // The application quits in the middle of a download: what it held comes before the quit.
  std::vector<Event> quit = {
      Ev("progress", {{"kind", "download"}, {"target", "main"}, {"fraction", 0.31}}, 1),
      Ev("text", {{"path", "/Canvas/Download/Percent"}, {"value", "37%"}}, 1.1),
      Ev("quit", nlohmann::ordered_json::object(), 1.2)};
  EXPECT_EQ(Transcribe(quit, false),
            "[  1.000] download main 31%\n[  1.100] text /Canvas/Download/Percent \"37%\"\n"
            "[  1.200] application quit\n");
  EXPECT_EQ(Transcribe(load, false),
            "[  1.000] download thumb 31%\n[  1.100] text /Canvas/Title \"Ward round\"\n"
            "[  1.200] request load thumb failed: cut\n[  1.300] text /Canvas/Error \"Retry\"\n");
  // A size asked of a key while it downloads leaves the download's line open.
  std::vector<Event> size = {
      Ev("progress", {{"kind", "download"}, {"target", "main"}, {"fraction", 0.31}}, 1),
      Ev("request", {{"kind", "size"}, {"target", "main"}, {"ok", true}, {"detail", "9 bytes"}}, 1.1),
      Ev("text", {{"path", "/Canvas/Download/Percent"}, {"value", "33%"}}, 1.2),
      Ev("progress", {{"kind", "download"}, {"target", "main"}, {"fraction", 0.41}}, 1.3)};
  EXPECT_EQ(Transcribe(size, false),
            "[  1.000] download main 31%\n[  1.100] request size main ok (9 bytes)\n"
            "[  1.300] download main 41% on screen \"33%\"\n");
}

TEST(TranscriptTest, TraceLinesCarryTimeFrameAndEventFirst) {
  auto path = std::filesystem::temp_directory_path() / ("ward360-trace-" + std::to_string(::getpid()) + ".jsonl");
  {
    TraceFile f(path.string());
    f.Write(Ev("active", {{"path", "/Canvas/Splash"}, {"on", true}}, 3.033));
    f.Write(Ev("video", {{"path", "/Video"}, {"state", "pause"}, {"frame", 12}}, 3.033));
    f.Write(Ev("video", {{"frame", 12}, {"video_frame", 13}, {"name", "caf\xe9"}}, 3.033));
    for (int i = 0; i <= 1000; ++i)
      f.Write(Ev("progress", {{"kind", "download"}, {"target", "main"}, {"fraction", i / 1000.0}}));
  }
  std::ifstream in(path);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, R"({"t":3.033,"frame":91,"ev":"active","path":"/Canvas/Splash","on":true})");
  std::string video;
  std::getline(in, video);
  EXPECT_EQ(video, R"({"t":3.033,"frame":91,"ev":"video","path":"/Video","state":"pause","video_frame":12})");
  std::getline(in, video);
  EXPECT_EQ(video, "{\"t\":3.033,\"frame\":91,\"ev\":\"video\",\"video_frame\":13,\"name\":\"caf\xef\xbf\xbd\"}")
      << "a key is never written twice, and text that is not UTF-8 is replaced, not lost";
  int progress = 0;
  for (std::string line; std::getline(in, line);) ++progress;
  EXPECT_EQ(progress, 101) << "progress is kept at whole percents";
  std::filesystem::remove(path);
  EXPECT_THROW(TraceFile("/nonexistent/dir/trace.jsonl"), std::runtime_error);
}

TEST(TranscriptTest, EventsAreStampedWithSimulatedTimeAndSecretsAreRedacted) {
  engine::Runtime rt;
  EventLog log;
  std::vector<Event> seen;
  log.AddListener([&](const Event& e) { seen.push_back(e); });
  rt.SetTraceSink(&log);
  rt.RunFrames(91);
  rt.Trace("request", {{"kind", "cloud"}, {"target", "dvktb"}, {"sessionToken", "abc"}, {"X-Amz-Credential", "AKIA"}, {"ok", true}});
  rt.Trace("progress", {{"kind", "download"}, {"fraction", 0.5}});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].t, 3.033);
  EXPECT_EQ(seen[0].frame, 91);
  EXPECT_EQ(seen[0].fields["sessionToken"], "[redacted]");
  EXPECT_EQ(seen[0].fields["X-Amz-Credential"], "[redacted]");
  EXPECT_EQ(seen[0].fields["ok"], true);
  EXPECT_EQ(log.OfKind("request").size(), 1u);
  EXPECT_TRUE(log.OfKind("progress").empty()) << "progress reaches listeners only";
}

TEST(TranscriptTest, TheUserAndPasswordOfAnAddressNeverLeave) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"http://ana:s3cret@127.0.0.1:8080/c/x.json", "http://[redacted]@127.0.0.1:8080/c/x.json"},
      {"failed: https://u@h/x and http://a:b@h2?q", "failed: https://[redacted]@h/x and http://[redacted]@h2?q"},
      {"http://127.0.0.1/mail@x.es", "http://127.0.0.1/mail@x.es"},
      {"ana@correo.es", "ana@correo.es"},
  };
  for (auto& c : cases) EXPECT_EQ(EventLog::WithoutAddressCredentials(c.text), c.shown);
  // In any field of any event, nested ones too.
  EventLog log;
  log.Record("request", {{"kind", "catalog-check"}, {"target", "http://ana:s3cret@127.0.0.1/01.hash"},
                         {"detail", {{"from", "http://ana:s3cret@h/"}}}});
  EXPECT_EQ(log.events().back().fields.dump().find("s3cret"), std::string::npos) << log.events().back().fields.dump();
}

}  // namespace
}  // namespace ward360::app
