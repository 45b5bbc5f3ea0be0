// The content host serves a folder on loopback, and nothing outside it: sizes, types,
// validators, byte ranges, HEAD, the shared rate limit, and `ward360 serve`.
#include "app/content_host.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

namespace ward360::app {
namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

// Steady time does not jump when the wall clock is set, so the upper and lower time bounds in the
// tests below measure real waiting.
double SecondsSince(SteadyClock::time_point t) {
  return std::chrono::duration<double>(SteadyClock::now() - t).count();
}

// Gives each test a temporary folder of its own. The hosts serve its "content" subfolder, not
// root_ itself, so a file placed directly in root_ is a known file just outside what may be
// served.
class ContentHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the template has to be a writable
    // string; root_ takes the finished name afterwards.
    std::string tmpl = (fs::temp_directory_path() / "ward360-host-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    // Write does not create folders, so the one nested folder that several tests use has to exist
    // beforehand.
    fs::create_directories(root_ / "content" / "sub");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Replaces the file if it exists. The stream is a temporary that closes at the end of its
  // statement, so the text is on disk before the path is returned and a host may read it at once.
  // The parent folder must already exist.
  fs::path Write(const std::string& name, const std::string& text) {
    fs::path p = root_ / "content" / name;
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    return p;
  }
  std::string Content() const { return (root_ / "content").string(); }

  // The request line as sent, unchanged by any client's normalisation: the status code.
  static int RawStatus(int port, const std::string& target) {
    // RawStatus writes the request by hand over a plain socket and returns -1 when it cannot
    // connect or gets no status, a value that matches none of the expected codes.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd);
      return -1;
    }
    // "Connection: close" tells the host that no second request follows on this connection.
    std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    [[maybe_unused]] auto sent = ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    // Zero-filled and read one byte short of its size, so the text stays terminated for sscanf
    // whatever arrives.
    char buf[64] = {};
    ssize_t n = ::recv(fd, buf, sizeof buf - 1, 0);
    ::close(fd);
    int status = -1;
    // "HTTP/1.1 404" is 12 characters, so more than 12 bytes means the three digits are complete.
    // The %*d skips the minor version without storing it, which leaves 404 as the one value read.
    if (n > 12) std::sscanf(buf, "HTTP/1.%*d %d", &status);
    return status;
  }

  fs::path root_;
};

// Fills the folder with ordinary files and with several ways out of it, then checks which targets
// are answered. Targets with dot segments are refused even where they would stay inside, as
// "/sub/./inner.txt" shows, while a link is judged by where it ends.
TEST_F(ContentHostTest, ServesTheFolderOnALoopbackPortAndNothingOutsideIt) {
  Write("remote_config.json", R"({"android_version": "1.0"})");
  Write("sub/inner.txt", "inner");
  // The file that must not leak: it really exists one level above the served folder, so a 404 for
  // it comes from the host's refusal and not from a missing file.
  std::ofstream(root_ / "secret.txt") << "outside";
  fs::create_symlink(root_ / "secret.txt", root_ / "content" / "leak.txt");
  fs::create_symlink("sub/inner.txt", root_ / "content" / "alias.txt");
  // "up" points at the parent of the served folder, so "/up/secret.txt" has no dots in it and
  // leaves through a linked folder in the middle of the path.
  fs::create_directory_symlink(root_, root_ / "content" / "up");
  // Opening a FIFO for reading normally blocks until a writer appears, and none does here; a host
  // that simply opened it would leave the request for "/pipe" hanging.
  ASSERT_EQ(::mkfifo((root_ / "content" / "pipe").c_str(), 0600), 0);
  {
    ContentHost host(Content());
    // The address ends in a slash, so a file name can be appended to it directly.
    EXPECT_EQ(host.baseAddress(), "http://127.0.0.1:" + std::to_string(host.port()) + "/");
    httplib::Client client("127.0.0.1", host.port());
    auto ok = client.Get("/remote_config.json");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, R"({"android_version": "1.0"})");
    // The JSON text is 26 bytes: 17 for the quoted key, 5 for the quoted value, and 4 for the
    // braces, colon and space.
    EXPECT_EQ(ok->get_header_value("Content-Length"), "26");
    EXPECT_EQ(client.Get("/missing.bundle")->status, 404);
    struct Case {
      const char* target;
      int status;
    } cases[] = {
        {"/sub/inner.txt", 200},
        {"/alias.txt", 200},  // a link that stays inside is followed
        {"/leak.txt", 404},   // a link leading out is not
        {"/up/secret.txt", 404},
        {"/../secret.txt", 404},
        {"/%2e%2e/secret.txt", 404},
        {"/sub/../../secret.txt", 404},
        {"/sub/./inner.txt", 404},
        {"//etc/passwd", 404},
        {"/sub", 404},  // folders are not listed
        {"/sub/", 404},
        {"/", 404},
        {"/pipe", 404},  // neither hangs nor serves a FIFO
    };
    // These go through RawStatus because an HTTP client might resolve the dots or decode the
    // escapes before sending, and the host would then not see the target under test.
    for (auto& c : cases) EXPECT_EQ(RawStatus(host.port(), c.target), c.status) << c.target;
    auto post = client.Post("/remote_config.json", "{}", "application/json");
    ASSERT_TRUE(post);
    // The file exists and GET serves it, so 405 is about the method and not about the path.
    EXPECT_EQ(post->status, 405);
  }
  // An empty host publishes nothing but still answers.
  ContentHost empty("");
  httplib::Client client("127.0.0.1", empty.port());
  EXPECT_EQ(client.Get("/remote_config.json")->status, 404);
  // The destructor still runs at the end of the test, so stopping a host explicitly and then
  // destroying it has to work.
  empty.Stop();
  // A folder that was named but does not exist is an error at construction, unlike the empty name
  // above, which is accepted.
  EXPECT_THROW(ContentHost((root_ / "nothing").string()), std::runtime_error);
}

// Works through single ranges on a ten-byte file whose digits equal their offsets, so each
// expected body can be read off the range. "bytes=10-" starts one past the last offset, 9, and
// "bytes=-0" asks for the last zero bytes; neither selects a byte, hence 416.
TEST_F(ContentHostTest, AnswersSingleRangesAndRefusesUnsatisfiableOnes) {
  Write("digits.bundle", "0123456789");
  Write("empty.bundle", "");
  ContentHost host(Content());
  httplib::Client client("127.0.0.1", host.port());
  // A null body means that the answer's body is not compared. An empty contentRange expects the
  // header to be absent, since the client returns an empty string for a missing header.
  struct Case {
    const char* file;
    const char* range;
    int status;
    const char* body;
    const char* contentRange;
  } cases[] = {
      {"digits", "bytes=2-4", 206, "234", "bytes 2-4/10"},
      {"digits", "bytes=7-", 206, "789", "bytes 7-9/10"},          // open-ended
      {"digits", "bytes=-3", 206, "789", "bytes 7-9/10"},          // suffix
      {"digits", "bytes=-30", 206, "0123456789", "bytes 0-9/10"},  // a suffix longer than the file
      {"digits", "bytes=5-100", 206, "56789", "bytes 5-9/10"},     // an end past the file
      {"digits", "bytes=9-9", 206, "9", "bytes 9-9/10"},
      {"digits", "bytes=10-", 416, nullptr, "bytes */10"},
      {"digits", "bytes=-0", 416, nullptr, "bytes */10"},
      {"empty", "bytes=0-", 416, nullptr, "bytes */0"},
      {"digits", "bytes=0-1,4-5", 200, "0123456789", ""},  // several ranges: the whole file
  };
  for (auto& c : cases) {
    auto r = client.Get(std::string("/") + c.file + ".bundle", {{"Range", c.range}});
    ASSERT_TRUE(r) << c.range;
    EXPECT_EQ(r->status, c.status) << c.range;
    if (c.body) {
      EXPECT_EQ(r->body, c.body) << c.range;
    }
    EXPECT_EQ(r->get_header_value("Content-Range"), c.contentRange) << c.range;
  }
  // Without a Range header an empty file is an ordinary 200; the 416 above comes from the range,
  // since a file of no bytes has no first byte to give.
  auto whole = client.Get("/empty.bundle");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body, "");
}

// Fetches one file both ways and compares the headers, then asks for a range and for a missing
// file, where HEAD has to choose the same status as GET would.
TEST_F(ContentHostTest, HeadGivesTheHeadersOfAGetWithoutTheBody) {
  Write("digits.bundle", "0123456789");
  ContentHost host(Content());
  httplib::Client client("127.0.0.1", host.port());
  auto get = client.Get("/digits.bundle");
  auto head = client.Head("/digits.bundle");
  ASSERT_TRUE(get && head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->body, "");
  for (auto* h : {"Content-Length", "Content-Type", "ETag", "Last-Modified", "Accept-Ranges"}) {
    // Checked before the comparison, because a header missing from both answers would compare as
    // equal.
    EXPECT_FALSE(head->get_header_value(h).empty()) << h;
    EXPECT_EQ(head->get_header_value(h), get->get_header_value(h)) << h;
  }
  EXPECT_EQ(head->get_header_value("Content-Length"), "10");
  auto ranged = client.Head("/digits.bundle", {{"Range", "bytes=2-4"}});
  ASSERT_TRUE(ranged);
  EXPECT_EQ(ranged->status, 206);
  // Bytes 2 to 4 inclusive are three bytes, so the length describes the part and not the ten-byte
  // file.
  EXPECT_EQ(ranged->get_header_value("Content-Length"), "3");
  EXPECT_EQ(client.Head("/missing.bundle")->status, 404);
}

// If-Range lets a client resume a download safely: the rest is sent if the file is still the one
// it began with, and otherwise the whole file, so that pieces of two versions are not joined.
TEST_F(ContentHostTest, IfRangeAppliesTheRangeOnlyToTheSameVersionOfTheFile) {
  // "first version" is 13 bytes and "version" starts at offset 6, so "bytes=6-" gives just that
  // word when the range applies and the full text when it does not.
  fs::path file = Write("pkg.bundle", "first version");
  ContentHost host(Content());
  httplib::Client client("127.0.0.1", host.port());
  auto first = client.Get("/pkg.bundle");
  ASSERT_TRUE(first);
  std::string etag = first->get_header_value("ETag"), modified = first->get_header_value("Last-Modified");
  // A strong tag starts with its quote, a weak one with W/. The weak case below is built by
  // putting W/ in front of this tag, so it depends on the tag being strong.
  ASSERT_EQ(etag.front(), '"');
  // HTTP dates are always given in GMT. The client sends this text back unchanged as a validator,
  // so its form matters as well as its value.
  ASSERT_TRUE(modified.ends_with(" GMT")) << modified;
  struct Case {
    std::string ifRange;
    int status;
    const char* body;
  } cases[] = {
      {etag, 206, "version"},
      {modified, 206, "version"},
      {"\"0-0\"", 200, "first version"},  // a stale tag: the whole file
      {"W/" + etag, 200, "first version"},  // weak tags never match
      {"Thu, 01 Jan 1970 00:00:00 GMT", 200, "first version"},
  };
  for (auto& c : cases) {
    auto r = client.Get("/pkg.bundle", {{"Range", "bytes=6-"}, {"If-Range", c.ifRange}});
    ASSERT_TRUE(r) << c.ifRange;
    EXPECT_EQ(r->status, c.status) << c.ifRange;
    EXPECT_EQ(r->body, c.body) << c.ifRange;
  }
  // A new version published under the same name: the old validator gets the new file whole.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "second, longer version";
  // The host is still the one that served the first version, so it has to look at the file again
  // for each request. The new text is 22 bytes against 13, so the versions differ in size as well
  // as in content.
  auto r = client.Get("/pkg.bundle", {{"Range", "bytes=6-"}, {"If-Range", etag}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "second, longer version");
  EXPECT_NE(r->get_header_value("ETag"), etag);
}

// Types follow the extension. "thumb.PNG" checks that upper case is recognised, and "README" and
// "notes.unknown" that a name with no extension or an unlisted one falls back to plain bytes.
TEST_F(ContentHostTest, NamesTheContentTypeOfEachKindOfFile) {
  struct Case {
    const char* name;
    const char* type;
  } cases[] = {
      {"remote_config.json", "application/json"},
      {"01_main_catalog.hash", "text/plain"},
      {"main_assets_all_0a1b.bundle", "application/octet-stream"},
      {"intro_360.mp4", "video/mp4"},
      {"narration_en.wav", "audio/wav"},
      {"audio_card_es.ogg", "audio/ogg"},
      {"thumb.PNG", "image/png"},
      {"captions_zh.srt", "application/x-subrip"},
      {"notes.unknown", "application/octet-stream"},
      {"README", "application/octet-stream"},
  };
  for (auto& c : cases) Write(c.name, "x");
  ContentHost host(Content());
  httplib::Client client("127.0.0.1", host.port());
  for (auto& c : cases) {
    auto r = client.Head(std::string("/") + c.name);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->get_header_value("Content-Type"), c.type) << c.name;
  }
}

// Measures how long downloads take, first with no limit, then at 4 MB/s on one connection and on
// two. The two halves add up to the same 2 MB as the single file, so a shared limit gives about
// the same time in both cases.
TEST_F(ContentHostTest, TheRateLimitIsSharedByAllConnections) {
  Write("two.bundle", std::string(2'000'000, 'a'));
  Write("one_a.bundle", std::string(1'000'000, 'b'));
  Write("one_b.bundle", std::string(1'000'000, 'c'));
  // Counts the bytes as they come and returns 0 for a failed request or any status but 200, so one
  // comparison covers both success and completeness. It builds its own client, which lets two
  // calls run at once on separate connections.
  auto fetch = [](int port, const std::string& path) {
    httplib::Client client("127.0.0.1", port);
    size_t bytes = 0;
    auto r = client.Get(path, [&](const char*, size_t n) {
      bytes += n;
      return true;
    });
    return r && r->status == 200 ? bytes : 0;
  };
  {
    ContentHost free(Content());
    auto t = SteadyClock::now();
    EXPECT_EQ(fetch(free.port(), "/two.bundle"), 2'000'000u);
    // At the limit used below these 2 MB would take about half a second, so 0.3 seconds separates
    // an unlimited host from a limited one.
    EXPECT_LT(SecondsSince(t), 0.3) << "no limit set: nothing waits";
  }
  // 4 MB/s: 2 MB take about half a second, whether on one connection or on two at once.
  ContentHost host(Content(), {.megabytesPerSecond = 4});
  auto t = SteadyClock::now();
  EXPECT_EQ(fetch(host.port(), "/two.bundle"), 2'000'000u);
  double one = SecondsSince(t);
  // 2 MB at 4 MB/s is 0.5 seconds. The lower bound leaves room for a first burst that goes out
  // without waiting, and the upper one for a busy machine.
  EXPECT_GT(one, 0.35);
  EXPECT_LT(one, 1.5);
  t = SteadyClock::now();
  // The async policy is needed: with the default one a task may be put off until get() is called,
  // and the two downloads would then run one after the other.
  auto a = std::async(std::launch::async, fetch, host.port(), "/one_a.bundle");
  auto b = std::async(std::launch::async, fetch, host.port(), "/one_b.bundle");
  EXPECT_EQ(a.get() + b.get(), 2'000'000u);
  double two = SecondsSince(t);
  // With a limit per connection, each 1 MB file would take about 0.25 seconds side by side with
  // the other, which is below this bound.
  EXPECT_GT(two, 0.35) << "each connection had a bucket of its own";
  EXPECT_LT(two, 1.5);
}

// 5 MB at 1 MB/s would run for about five seconds. Stop is called near the start, so returning
// within one second means that it did not wait for the transfer to run out.
TEST_F(ContentHostTest, StopEndsAThrottledTransferAtOnce) {
  Write("slow.bundle", std::string(5'000'000, 'a'));
  ContentHost host(Content(), {.megabytesPerSecond = 1});
  std::promise<void> started;
  auto transfer = std::async(std::launch::async, [&, port = host.port()] {
    httplib::Client client("127.0.0.1", port);
    bool first = true;
    auto r = client.Get("/slow.bundle", [&](const char*, size_t) {
      // A promise can be set once and throws the second time, while this callback runs for every
      // piece received; the exchange lets the first piece through and no other.
      if (std::exchange(first, false)) started.set_value();
      return true;
    });
    return r && r->body.size() == 5'000'000u;
  });
  // Holds Stop back until bytes have arrived, so that it meets a transfer under way and not a
  // connection still being made.
  started.get_future().wait();
  auto t = SteadyClock::now();
  host.Stop();
  EXPECT_LT(SecondsSince(t), 1.0);
  EXPECT_FALSE(transfer.get()) << "the transfer was cut, not finished";
}

// Bad options are reported by throwing from the constructor. Zero is refused for writeSeconds, but
// for the rate it means no limit, so there the test uses -1.
TEST_F(ContentHostTest, RefusesABadRateAndAPortInUse) {
  EXPECT_THROW(ContentHost(Content(), {.megabytesPerSecond = -1}), std::runtime_error);
  EXPECT_THROW(ContentHost(Content(), {.writeSeconds = 0}), std::runtime_error);
  EXPECT_THROW(ContentHost(Content(), {.minBytesPerSecond = -1}), std::runtime_error);
  ContentHost first(Content());
  try {
    // The first host still holds its port here. The message is checked for the full address, so
    // that a user can see which port is taken.
    ContentHost second(Content(), {.port = first.port()});
    ADD_FAILURE() << "two hosts on one port";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("127.0.0.1:" + std::to_string(first.port())), std::string::npos) << e.what();
  }
}

// `ward360 serve DIR`: prints its address, serves until SIGTERM, and exits 0.
TEST_F(ContentHostTest, TheServeCommandRunsUntilItIsStopped) {
  Write("remote_config.json", R"({"android_version": "2.0"})");
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::execl(WARD360_EXE, WARD360_EXE, "serve", Content().c_str(), "--host-rate", "50", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  // The parent has closed its copy of the write end by now. If the child exits without printing,
  // fgets therefore meets the end of the pipe and fails the test; with that copy open it would
  // wait forever.
  FILE* lines = ::fdopen(out[0], "r");
  char line[512] = {};
  // This line is also the signal that the host is ready: the client connects right after it, so
  // the command has to be listening before it prints its address.
  ASSERT_NE(std::fgets(line, sizeof line, lines), nullptr);
  std::string first = line;
  auto at = first.find("http://127.0.0.1:");
  ASSERT_NE(at, std::string::npos) << first;
  int port = std::stoi(first.substr(at + 17));
  httplib::Client client("127.0.0.1", port);
  auto r = client.Get("/remote_config.json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, R"({"android_version": "2.0"})");
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Closed after the child has ended, because a child that prints while shutting down would be
  // killed by SIGPIPE if nobody held the read end.
  std::fclose(lines);
  // SIGTERM kills a process that does not handle it, and WIFEXITED is then false; a normal exit
  // shows that the command caught the signal and finished by itself.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Runs the real program with bad options and checks its exit code and message. The cases cover
// values that are wrong in themselves and a rate given with a remote address, where there is no
// host of its own to limit.
TEST_F(ContentHostTest, TheRatePortAndContentOptionsRefuseBadValues) {
  struct Case {
    std::string args;
    const char* message;
  } cases[] = {
      {"serve '" + (root_ / "nothing").string() + "'", "Directory does not exist"},
      {"serve '" + Content() + "' --host-rate -1",
       "--host-rate: expected megabytes per second, 0 (no limit) or more, got -1"},
      {"serve '" + Content() + "' --port 70000", "--port"},
      {"run --headless --content http://127.0.0.1:1/ --host-rate 2", "--host-rate: only the embedded host"},
      {"run --headless --content ftp://127.0.0.1/", "--content: expected a folder or an http:// or https:// address"},
  };
  for (auto& c : cases) {
    fs::path err = root_ / "err.txt";
    // The line goes through a shell, so the paths are in single quotes. The shell empties err.txt
    // at each redirection, so a message from an earlier case cannot satisfy a later one.
    std::string cmd = "'" WARD360_EXE "' " + c.args + " > /dev/null 2> '" + err.string() + "'";
    int status = std::system(cmd.c_str());
    // std::system returns a wait status and not the exit code, so it has to be taken apart before
    // it is compared with 2.
    ASSERT_TRUE(WIFEXITED(status)) << c.args;
    EXPECT_EQ(WEXITSTATUS(status), 2) << c.args;
    std::ifstream in(err);
    // The extra parentheses around the first iterator keep this from being read as the declaration
    // of a function.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(c.message), std::string::npos) << c.args << ": " << text;
  }
}

}  // namespace
}  // namespace ward360::app

namespace ward360::app {
namespace {

// A connection to the host from a loopback address of its own: all of 127/8 reaches it, so
// clients can differ by address on one machine. Reads give up after five seconds. A receive
// buffer of a few bytes keeps the client's window small, so that it holds up the host's writes.
int ConnectFrom(int port, const std::string& source, int receiveBuffer = 0) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Set before connecting, because the window a TCP client offers is negotiated from its receive
  // buffer during the handshake.
  if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  // The port stays zero, so the kernel picks a free one and many connections can share one source
  // address.
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  // Binding before connecting is what fixes the source address; otherwise the kernel would choose
  // it, and the clients would all count as one address.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// What the host sent until it closed the connection; closes it.
std::string ReadToClose(int fd) {
  // A timeout or a reset ends the loop just as a close does, and whatever came before is returned;
  // a host that stays silent gives an empty string after five seconds. The descriptor is closed
  // here, so callers must not use it again.
  std::string got;
  char buf[4096];
  ssize_t n;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) got.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return got;
}

// Opens fifty unfinished requests and shows three things in turn: a connection over the limit per
// address is refused, a normal client is still served, and the unfinished ones get a 408 once the
// second is over.
TEST_F(ContentHostTest, SlowClientsHoldNoWorkerAndAreCutAtTheRequestTime) {
  Write("a.txt", "served");
  ContentHost host(Content(), {.requestSeconds = 1, .connectionsPerAddress = 2});
  // Fifty clients, two from each address, that send a little of a request and then wait; one
  // of them has sent its head and waits with part of a body.
  std::vector<int> slow;
  for (int i = 0; i < 50; ++i) {
    int fd = ConnectFrom(host.port(), "127.0.1." + std::to_string(2 + i / 2));
    ASSERT_GE(fd, 0);
    // Client 0 announces ten bytes of body and sends five; the others send the first letter of a
    // method.
    std::string part = i ? "G" : "GET /a.txt HTTP/1.1\r\nContent-Length: 10\r\n\r\n12345";
    ASSERT_EQ(::send(fd, part.data(), part.size(), MSG_NOSIGNAL), static_cast<ssize_t>(part.size()));
    slow.push_back(fd);
  }
  // Clients 0 and 1 already hold both places of this address, so the limit per address is what
  // turns this one away.
  int third = ConnectFrom(host.port(), "127.0.1.2");
  EXPECT_EQ(ReadToClose(third).substr(0, 12), "HTTP/1.1 503") << "a third connection from one address";
  httplib::Client client("127.0.0.1", host.port());
  auto r = client.Get("/a.txt");
  ASSERT_TRUE(r) << "a normal client is served while the slow ones wait";
  EXPECT_EQ(r->body, "served");
  // Reading to the end waits for the host's own cut. A client left hanging would give an empty
  // string after the receive timeout and fail the comparison.
  for (int fd : slow) EXPECT_EQ(ReadToClose(fd).substr(0, 12), "HTTP/1.1 408");
  EXPECT_EQ(client.Get("/a.txt")->status, 200) << "their places are free again";
}

// The requests here are complete and the delay is in taking the answers. Two limits are at work:
// writeSeconds for a client that takes nothing, and minBytesPerSecond for one that keeps taking a
// little and so would never stall outright.
TEST_F(ContentHostTest, ClientsThatReadSlowlyAreCutSoThatTheyHoldNoWorkerLong) {
  const std::string big(8'000'000, 'b');
  Write("big.bundle", big);
  ContentHost host(Content(), {.connectionsPerAddress = 2, .writeSeconds = 0.3, .minBytesPerSecond = 1e6});
  // Fifty clients, two from each address (more than there are workers): forty take nothing of
  // their answers, ten take a kilobyte every ten milliseconds, a tenth of the floor.
  const std::string get = "GET /big.bundle HTTP/1.1\r\nHost: h\r\n\r\n";
  std::vector<int> stalled;
  std::vector<std::future<std::pair<size_t, int>>> trickling;
  for (int i = 0; i < 50; ++i) {
    // The 4096-byte receive buffer is tiny beside the 8 MB answer, so the host soon has to wait
    // for the client.
    int fd = ConnectFrom(host.port(), "127.0.2." + std::to_string(2 + i / 2), 4096);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, get.data(), get.size(), MSG_NOSIGNAL), static_cast<ssize_t>(get.size()));
    // Multiples of five, 0 to 45, are the ten clients that trickle; the other forty are kept open
    // and not read from.
    if (i % 5) {
      stalled.push_back(fd);
      continue;
    }
    // The descriptor is captured by value and belongs to this task from here on, which closes it;
    // the loop variable is gone by the time the task may run.
    trickling.push_back(std::async(std::launch::async, [fd] {
      size_t got = 0;
      char buf[1024];
      ssize_t n;
      while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) {
        got += static_cast<size_t>(n);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      // errno is saved before the close, which could overwrite it. Zero stands for an orderly end
      // of the stream.
      int error = n < 0 ? errno : 0;
      ::close(fd);
      return std::pair{got, error};
    }));
  }
  // Without the limits the slow clients would hold every worker for seconds, past this timeout.
  httplib::Client client("127.0.0.1", host.port());
  client.set_read_timeout(3, 0);
  auto r = client.Get("/big.bundle");
  ASSERT_TRUE(r) << "a normal client is served while the slow ones hold connections";
  EXPECT_EQ(r->body.size(), big.size());
  // Each slow client is reset (the host drops what it left unread), not left to finish.
  for (int fd : stalled) {
    // No events are asked for, but poll reports errors and hang-ups regardless. Answer bytes
    // waiting to be read therefore do not wake it, and a result of 1 means that the connection was
    // cut.
    pollfd p{fd, 0, 0};
    EXPECT_EQ(::poll(&p, 1, 5000), 1) << "a client that takes nothing is cut";
    ::close(fd);
  }
  for (auto& t : trickling) {
    auto [got, error] = t.get();
    EXPECT_LT(got, big.size());
    // The error tells the outcomes apart: an orderly close would give 0, and a host that merely
    // went quiet would give the error of a receive timeout.
    EXPECT_EQ(error, ECONNRESET) << "a client slower than the floor is cut";
  }
}

// Feeds requests to AnswerBytes as plain text and compares the start of what comes back, which
// allows malformed heads that an HTTP client would not send. A body on a GET is accepted if its
// length is stated once and is small enough.
TEST_F(ContentHostTest, RequestsTheHostWillNotWaitForAreRefused) {
  Write("a.txt", "served");
  ContentHost host(Content());
  // Left without the blank line that ends a head, so that each case can add headers before closing
  // it.
  const std::string get = "GET /a.txt HTTP/1.1\r\nHost: h\r\n";
  struct Case {
    std::string request;
    std::string answer;  // how the answer starts
  } cases[] = {
      {get + "\r\n", "HTTP/1.1 200"},
      {"\r\n" + get + "Content-Length: 2\r\n\r\nab", "HTTP/1.1 200"},
      {get + "Transfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n", "HTTP/1.1 501"},
      {get + "Content-Length: 100000\r\n\r\n", "HTTP/1.1 413"},
      {get + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab", "HTTP/1.1 400"},
      {get + "Content-Length: -1\r\n\r\n", "HTTP/1.1 400"},
      {get + "X: " + std::string(20000, 'x'), "HTTP/1.1 431"},
      {get + "Content-Length: 5\r\n\r\nab", ""},  // waits for the rest, then times out
  };
  // Twelve characters cover the version and the status code. An empty answer stays empty through
  // substr, which is how the last case is matched.
  for (auto& c : cases) EXPECT_EQ(host.AnswerBytes(c.request).substr(0, 12), c.answer) << c.request.substr(0, 80);
  std::string two = host.AnswerBytes(get + "\r\n" + get + "\r\n");
  EXPECT_EQ(two.find("HTTP/1.1 200"), 0u);
  // The search starts at 1 to pass over the first answer, which the line before found at 0.
  EXPECT_NE(two.find("HTTP/1.1 200", 1), std::string::npos) << "pipelined requests are both answered";
}

// A host that checks a path and then opens it by name can be fooled if a folder becomes a link
// between the two steps. This test makes that switch continuously while asking for a file below
// the folder.
TEST_F(ContentHostTest, NoSymbolicLinkSwappedInMidRequestLeadsOut) {
  fs::create_directories(root_ / "outside");
  std::ofstream(root_ / "outside" / "f.txt") << "CANARY";
  fs::create_directories(root_ / "content" / "d");
  Write("d/f.txt", "inside");
  // "x" starts as the link out and "d" as the real folder. Both targets hold an f.txt, so the
  // request finds a file whichever way round the two names stand, and the text tells which one was
  // read.
  fs::create_directory_symlink(root_ / "outside", root_ / "content" / "x");
  ContentHost host(Content());
  std::atomic<bool> done{false};
  // "d" is the folder and a link out by turns, exchanged atomically as fast as the kernel can.
  std::thread swapper([&] {
    // The exchange swaps both names in one step, so "d" exists at every moment and the test does
    // not spend its tries on a missing folder.
    auto d = (root_ / "content" / "d").string(), x = (root_ / "content" / "x").string();
    while (!done) ASSERT_EQ(::renameat2(AT_FDCWD, d.c_str(), AT_FDCWD, x.c_str(), RENAME_EXCHANGE), 0);
  });
  // The dangerous moment is short, so it takes many tries to hit. The status is not checked,
  // because a refusal is a right answer while "d" is the link.
  for (int i = 0; i < 3000; ++i) {
    std::string answer = host.AnswerBytes("GET /d/f.txt HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(answer.find("CANARY"), std::string::npos) << "served from outside the folder";
    // Leaves the loop and not the test: returning here would destroy a thread that has not been
    // joined, which ends the whole program.
    if (answer.find("CANARY") != std::string::npos) break;
  }
  // Has to come before the join, since the swapping loop runs until it sees this flag.
  done = true;
  swapper.join();
}

}  // namespace
}  // namespace ward360::app
