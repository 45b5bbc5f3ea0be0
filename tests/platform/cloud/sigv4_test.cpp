// The signer against every header-signing case of the published Signature Version 4 suite.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/cloud/sigv4.h"

using namespace engine::cloud;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as they are stored, which the exact comparisons below rely on.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// request.txt: request line, header lines (a line starting with white space folds into the one
// before), an empty line and the body.
HttpMessage ParseRequest(const std::string& text) {
  HttpMessage m;
  size_t pos = 0;
  auto line = [&](std::string& out) {
    // After the last line pos is one past the end of the text, so the next call returns false. A
    // text that ends in a newline leaves pos equal to the size and gives one more, empty line
    // first.
    if (pos > text.size()) return false;
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    out = text.substr(pos, end - pos);
    pos = end + 1;
    return true;
  };
  std::string first;
  line(first);
  m.method = first.substr(0, first.find(' '));
  // The target runs from the first space to the last, so it may hold spaces itself. In "GET /a b
  // HTTP/1.1" the method has 3 characters and the last space is at 8, which leaves 8 - 3 - 1 = 4
  // characters, "/a b".
  m.target = first.substr(m.method.size() + 1, first.rfind(' ') - m.method.size() - 1);
  std::string l;
  while (line(l) && !l.empty()) {
    if ((l[0] == ' ' || l[0] == '\t') && !m.headers.empty()) {
      // The line break and the leading white space stay in the value, so the signer is given the
      // folded form.
      m.headers.back().second += "\n" + l;
      continue;
    }
    auto colon = l.find(':');
    m.headers.emplace_back(l.substr(0, colon), l.substr(colon + 1));
  }
  if (pos < text.size()) m.body = text.substr(pos);
  return m;
}

int64_t EpochOf(const std::string& iso) {
  std::tm tm{};
  strptime(iso.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm);
  // timegm takes the fields as UTC, so the machine's time zone does not shift the result.
  return timegm(&tm);
}

TEST(SigV4, EveryHeaderCaseOfTheSuiteByteForByte) {
  fs::path root = fs::path(WARD360_SOURCE_DIR) / "tests/platform/cloud/sigv4_vectors";
  int cases = 0;
  for (auto& dir : fs::directory_iterator(root)) {
    if (!dir.is_directory()) continue;
    std::string name = dir.path().filename();
    auto ctx = nlohmann::json::parse(Read(dir.path() / "context.json"));
    SigningKeys keys{ctx["credentials"]["access_key_id"], ctx["credentials"]["secret_access_key"],
                     ctx["credentials"].value("token", "")};
    SigningParams p;
    p.region = ctx["region"];
    p.service = ctx["service"];
    p.epochSeconds = EpochOf(ctx["timestamp"]);
    p.normalizePath = ctx.value("normalize", true);
    p.signBody = ctx.value("sign_body", false);
    p.omitSessionToken = ctx.value("omit_session_token", false);
    HttpMessage m = ParseRequest(Read(dir.path() / "request.txt"));
    SignedMessage s = Sign(m, keys, p);
    EXPECT_EQ(s.canonicalRequest, Read(dir.path() / "header-canonical-request.txt")) << name;
    EXPECT_EQ(s.stringToSign, Read(dir.path() / "header-string-to-sign.txt")) << name;
    EXPECT_EQ(s.signature, Read(dir.path() / "header-signature.txt")) << name;
    EXPECT_EQ(Render(m, s), Read(dir.path() / "header-signed-request.txt")) << name;
    ++cases;
  }
  // Without the count, a suite folder with no cases in it would pass with nothing compared.
  EXPECT_EQ(cases, 38) << "every case folder of the suite is read";
}

}  // namespace
