#pragma once
// Signature Version 4 of requests to the cloud services: the canonical request, the string to
// sign and the signature, with SHA-256 and HMAC from OpenSSL.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine::cloud {

std::string Sha256Hex(std::string_view data);
std::string HmacSha256(std::string_view key, std::string_view data);
std::string Hex(std::string_view bytes);

struct SigningKeys {
  std::string accessKeyId;
  std::string secretAccessKey;
  std::string sessionToken;  // empty: none
};

struct SigningParams {
  std::string region;
  std::string service;
  int64_t epochSeconds = 0;  // the signing time
  bool normalizePath = true;
  bool signBody = false;           // add and sign x-amz-content-sha256
  bool omitSessionToken = false;   // add the token after signing (a few services ask this)
};

struct HttpMessage {
  std::string method;
  std::string target;  // path with query, as sent: "/a/b?x=1"
  // In order, as sent; a value may hold folded lines (a line break followed by white space).
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct SignedMessage {
  std::string canonicalRequest;
  std::string stringToSign;
  std::string signature;  // hex
  // The headers to add to the message, in the order they go after its own.
  std::vector<std::pair<std::string, std::string>> addedHeaders;
};

// "20150830T123600Z".
std::string AmzDate(int64_t epochSeconds);
SignedMessage Sign(const HttpMessage& message, const SigningKeys& keys, const SigningParams& params);
// The message as text with the added headers: request line, headers, empty line, body.
std::string Render(const HttpMessage& message, const SignedMessage& signedMessage);

}  // namespace engine::cloud
