/*
 * Computes the AWS Signature Version 4 of a request and hands back the headers that carry it. Sign
 * drives the rest: it hashes the body, gathers the headers, brings path, query and headers into
 * one canonical text, hashes that into the string to sign, and signs it with a key derived from
 * the secret. The receiver rebuilds the same text from what arrives, so one byte of difference in
 * order, case, escaping or white space gives another signature. Nothing is kept between calls; the
 * signing time comes in with the parameters.
 */
#include "platform/cloud/sigv4.h"

#include "platform/cloud/require.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <algorithm>
#include <ctime>
#include <map>

namespace engine::cloud {

namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

std::string Encode(std::string_view s, bool keepSlash) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  // Bytes, not characters, are escaped, and unsigned so that the shift below stays within 0 to 15:
  // a space (0x20) becomes "%20".
  for (unsigned char c : s) {
    if (Unreserved(c) || (keepSlash && c == '/')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An escape that is cut short or not hexadecimal stays as it stands, and "+" stays a plus sign.
std::string Decode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// Dot segments removed and empty segments dropped; a trailing slash stays.
std::string NormalizePath(std::string_view path) {
  std::vector<std::string_view> segments;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    auto seg = path.substr(i, j - i);
    if (seg == "..") {
      // A ".." above the root is dropped: "/../a" gives "/a".
      if (!segments.empty()) segments.pop_back();
    } else if (!seg.empty() && seg != ".") {
      segments.push_back(seg);
    }
    i = j + 1;
  }
  std::string out;
  for (auto s : segments) out += "/" + std::string(s);
  // A path ending in a dot segment names a directory, so "/a/b/.." becomes "/a/", not "/a".
  bool trailing = !path.empty() && (path.back() == '/' || path.ends_with("/.") || path.ends_with("/.."));
  if (out.empty() || trailing) out += "/";
  return out;
}

std::string CanonicalQuery(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> params;
  size_t i = 0;
  while (i < query.size()) {
    size_t j = query.find('&', i);
    if (j == std::string_view::npos) j = query.size();
    auto part = query.substr(i, j - i);
    if (!part.empty()) {
      auto eq = part.find('=');
      // A parameter without "=" gets an empty value: "b=2&a" ends as "a=&b=2".
      std::string k(part.substr(0, eq)), v(eq == std::string_view::npos ? "" : part.substr(eq + 1));
      // Decoding first keeps an escaped input from being escaped twice: "%7E" and "~" both come
      // out as "~".
      params.emplace_back(Encode(Decode(k), false), Encode(Decode(v), false));
    }
    i = j + 1;
  }
  // Sorted after encoding, since the order that counts is that of the encoded names, then of the
  // values.
  std::sort(params.begin(), params.end());
  std::string out;
  for (auto& [k, v] : params) out += (out.empty() ? "" : "&") + k + "=" + v;
  return out;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Surrounding white space trimmed, runs of white space (folded lines included) made one space.
std::string TrimValue(std::string_view v) {
  std::string out;
  bool space = false;
  for (char c : v) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      space = true;
      continue;
    }
    // The space is written only once another character follows, which drops it at both ends.
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

}  // namespace

std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string Sha256Hex(std::string_view data) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md);
  return Hex(std::string_view(reinterpret_cast<const char*>(md), sizeof md));
}

// The result is raw bytes, zero bytes possible, so that it can serve as the next key; Hex makes it
// text.
std::string HmacSha256(std::string_view key, std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), md, &len);
  return std::string(reinterpret_cast<const char*>(md), len);
}

std::string AmzDate(int64_t epochSeconds) {
  std::time_t t = static_cast<std::time_t>(epochSeconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

SignedMessage Sign(const HttpMessage& message, const SigningKeys& keys, const SigningParams& params) {
  cloud::Require(!keys.accessKeyId.empty() && !keys.secretAccessKey.empty(), "Sign(): credentials are needed");
  SignedMessage out;
  std::string amzDate = AmzDate(params.epochSeconds);
  // The day is cut from the same time stamp, so the scope and X-Amz-Date cannot disagree around
  // midnight UTC.
  std::string day = amzDate.substr(0, 8);
  std::string payloadHash = Sha256Hex(message.body);

  if (!keys.sessionToken.empty()) out.addedHeaders.emplace_back("X-Amz-Security-Token", keys.sessionToken);
  out.addedHeaders.emplace_back("X-Amz-Date", amzDate);
  if (params.signBody) out.addedHeaders.emplace_back("x-amz-content-sha256", payloadHash);

  // The map sorts by lower-case name and merges repeated headers, whose values keep their order
  // and are joined by commas.
  std::map<std::string, std::vector<std::string>> canonical;
  for (auto& [name, value] : message.headers) canonical[Lower(name)].push_back(TrimValue(value));
  for (auto& [name, value] : out.addedHeaders) {
    // The token is still among the added headers, so it is sent but not covered by the signature.
    if (params.omitSessionToken && name == "X-Amz-Security-Token") continue;
    canonical[Lower(name)].push_back(value);
  }

  std::string_view target = message.target;
  auto q = target.find('?');
  std::string_view path = target.substr(0, q);
  std::string_view query = q == std::string_view::npos ? std::string_view{} : target.substr(q + 1);
  // Escapes already in the target are escaped again: "%20" becomes "%2520".
  std::string canonicalPath = Encode(params.normalizePath ? NormalizePath(path) : std::string(path), true);

  std::string headerLines, signedHeaders;
  for (auto& [name, values] : canonical) {
    headerLines += name + ":";
    for (size_t i = 0; i < values.size(); ++i) headerLines += (i ? "," : "") + values[i];
    headerLines += "\n";
    signedHeaders += (signedHeaders.empty() ? "" : ";") + name;
  }
  // The header lines already end in a line break, so the one added here makes the empty line
  // before the signed names.
  out.canonicalRequest = message.method + "\n" + canonicalPath + "\n" + CanonicalQuery(query) + "\n" + headerLines +
                         "\n" + signedHeaders + "\n" + payloadHash;

  std::string scope = day + "/" + params.region + "/" + params.service + "/aws4_request";
  out.stringToSign = "AWS4-HMAC-SHA256\n" + amzDate + "\n" + scope + "\n" + Sha256Hex(out.canonicalRequest);

  // Each step's raw digest keys the next, binding the signature to the day, region and service
  // named in the scope.
  std::string k = HmacSha256("AWS4" + keys.secretAccessKey, day);
  k = HmacSha256(k, params.region);
  k = HmacSha256(k, params.service);
  k = HmacSha256(k, "aws4_request");
  out.signature = Hex(HmacSha256(k, out.stringToSign));
  // Appended last because it holds the signature and so cannot be part of what is signed.
  out.addedHeaders.emplace_back("Authorization", "AWS4-HMAC-SHA256 Credential=" + keys.accessKeyId + "/" + scope +
                                                     ", SignedHeaders=" + signedHeaders +
                                                     ", Signature=" + out.signature);
  return out;
}

std::string Render(const HttpMessage& message, const SignedMessage& signedMessage) {
  std::string out = message.method + " " + message.target + " HTTP/1.1\n";
  for (auto& [name, value] : message.headers) out += name + ":" + value + "\n";
  for (auto& [name, value] : signedMessage.addedHeaders) out += name + ":" + value + "\n";
  out += "\n" + message.body;
  return out;
}

}  // namespace engine::cloud
