/*
 * Builds the JSON bodies of the table and identity requests and turns the answers into items,
 * statuses and signing keys. Requests are plain values made from their arguments. For an answer,
 * StatusOfAnswer comes first: it sorts failures into kinds, on which IsRetryable decides, while
 * the type name it keeps lets IsExpiredToken and IsClockSkewed tell apart cases that share a kind.
 * Bodies are parsed without exceptions, so malformed text shows up as a value that is not an
 * object. No state is shared between the functions.
 */
#include "platform/cloud/wire.h"

#include <cmath>

#include "platform/engine/value.h"

namespace engine::cloud {

using nlohmann::json;

json ItemToWire(const CloudItem& item) {
  // Starts as an object so that an item without attributes is written as {} and not as null.
  json out = json::object();
  for (auto& [name, value] : item) out[name] = {{"S", value}};
  return out;
}

// Adds to what out already holds, and a failure midway leaves the attributes read before it.
bool ItemFromWire(const json& wire, CloudItem& out, std::string& error) {
  if (!wire.is_object()) {
    error = "an item is not an object";
    return false;
  }
  for (auto& [name, value] : wire.items()) {
    if (!value.is_object()) {
      error = "the attribute \"" + name + "\" is not an attribute value";
      return false;
    }
    // The protocol sends numbers as JSON strings too, {"N": "42"}, so one string test serves both
    // types.
    for (const char* type : {"S", "N"}) {
      auto it = value.find(type);
      if (it != value.end() && it->is_string()) out[name] = it->get<std::string>();
    }
  }
  return true;
}

json DescribeTableRequest(const std::string& table) { return {{"TableName", table}}; }

json GetItemRequest(const std::string& table, const CloudItem& key) {
  // A consistent read sees every write that succeeded before it; the default read may return older
  // data.
  return {{"TableName", table}, {"Key", ItemToWire(key)}, {"ConsistentRead", true}};
}

json PutItemRequest(const std::string& table, const CloudItem& item, PutCondition condition,
                    const std::string& keyAttribute) {
  json out = {{"TableName", table}, {"Item", ItemToWire(item)}};
  // The condition is tested against the stored item with the same key, so the key attribute is
  // missing there only when no such item exists.
  if (condition == PutCondition::KeyDoesNotExist) {
    // A name placeholder: key names may be reserved words of the expression language.
    out["ConditionExpression"] = "attribute_not_exists(#k)";
    out["ExpressionAttributeNames"] = {{"#k", keyAttribute}};
  }
  return out;
}

json ScanRequest(const std::string& table, const std::vector<std::string>& attributes, const json& exclusiveStartKey,
                 int pageSize) {
  json out = {{"TableName", table}};
  if (!attributes.empty()) {
    std::string projection;
    json names = json::object();
    for (size_t i = 0; i < attributes.size(); ++i) {
      // Placeholders keep reserved words out of the expression: {"id", "name"} gives "#a0,#a1",
      // with #a0 mapped to id and #a1 to name.
      std::string ph = "#a" + std::to_string(i);
      projection += (i ? "," : "") + ph;
      names[ph] = attributes[i];
    }
    out["ProjectionExpression"] = projection;
    out["ExpressionAttributeNames"] = names;
  }
  if (!exclusiveStartKey.is_null()) out["ExclusiveStartKey"] = exclusiveStartKey;
  if (pageSize > 0) out["Limit"] = pageSize;
  return out;
}

namespace {

CloudErrorKind KindOfType(std::string_view type, int httpStatus) {
  struct Entry {
    const char* type;
    CloudErrorKind kind;
  };
  static const Entry table[] = {
      {"ConditionalCheckFailedException", CloudErrorKind::ConditionFailed},
      {"ResourceNotFoundException", CloudErrorKind::NotFound},
      {"ValidationException", CloudErrorKind::Validation},
      {"SerializationException", CloudErrorKind::Validation},
      {"InvalidParameterException", CloudErrorKind::Validation},
      {"ItemCollectionSizeLimitExceededException", CloudErrorKind::Validation},
      {"AccessDeniedException", CloudErrorKind::AccessDenied},
      {"UnrecognizedClientException", CloudErrorKind::AccessDenied},
      {"InvalidSignatureException", CloudErrorKind::AccessDenied},
      {"IncompleteSignatureException", CloudErrorKind::AccessDenied},
      {"MissingAuthenticationTokenException", CloudErrorKind::AccessDenied},
      {"NotAuthorizedException", CloudErrorKind::AccessDenied},
      {"ExpiredTokenException", CloudErrorKind::AccessDenied},
      {"ProvisionedThroughputExceededException", CloudErrorKind::Throttled},
      {"ThrottlingException", CloudErrorKind::Throttled},
      {"RequestLimitExceeded", CloudErrorKind::Throttled},
      {"TooManyRequestsException", CloudErrorKind::Throttled},
      {"InternalServerError", CloudErrorKind::ServerError},
      {"InternalErrorException", CloudErrorKind::ServerError},
      {"ServiceUnavailable", CloudErrorKind::ServerError},
  };
  // A listed name decides whatever the HTTP status; the status counts only for names not in the
  // table.
  for (auto& e : table)
    if (type == e.type) return e.kind;
  if (httpStatus >= 500) return CloudErrorKind::ServerError;
  return CloudErrorKind::Other;
}

}  // namespace

json AnswerObject(std::string_view body) {
  // The nesting is checked before the parse, so that a body nested too deeply never becomes a
  // document.
  if (!Value::CheckNesting(body).empty()) return json();
  json doc = json::parse(body, nullptr, false);
  return doc.is_object() ? doc : json();
}

CloudStatus StatusOfAnswer(int httpStatus, std::string_view body) {
  CloudStatus s;
  // A 2xx answer is ok without a look at its body; AnswerObject judges that.
  if (httpStatus >= 200 && httpStatus < 300) return s;
  json doc = json::parse(body, nullptr, false);
  if (doc.is_object()) {
    if (auto t = doc.find("__type"); t != doc.end() && t->is_string()) {
      std::string type = t->get<std::string>();
      // "prefix#ThrottlingException" is kept as "ThrottlingException", the form the table and the
      // tests below compare with.
      auto hash = type.rfind('#');
      s.type = hash == std::string::npos ? type : type.substr(hash + 1);
    }
    // Both spellings are accepted; when both are present, "Message" wins.
    for (const char* key : {"message", "Message"})
      if (auto m = doc.find(key); m != doc.end() && m->is_string()) s.message = m->get<std::string>();
  }
  // A body without a type, such as a proxy's HTML page, still gets a name: with status 503 it is
  // "HTTP 503", which matches no table entry and becomes ServerError by its status.
  if (s.type.empty()) s.type = "HTTP " + std::to_string(httpStatus);
  if (s.message.empty()) s.message = "the service answered HTTP " + std::to_string(httpStatus);
  s.kind = KindOfType(s.type, httpStatus);
  return s;
}

// RetryPolicy asks this before spending tokens. Refusals such as ConditionFailed or Validation are
// final here.
bool IsRetryable(CloudErrorKind kind) {
  return kind == CloudErrorKind::Throttled || kind == CloudErrorKind::ServerError || kind == CloudErrorKind::Network ||
         kind == CloudErrorKind::Timeout;
}

// Its kind is AccessDenied, which is not retryable, so the name has to be tested.
bool IsExpiredToken(const CloudStatus& s) { return s.type == "ExpiredTokenException"; }

bool IsClockSkewed(const CloudStatus& s) {
  if (s.type == "RequestTimeTooSkewed" || s.type == "RequestExpired") return true;
  // The type alone also covers a wrong key, so the message must tell that time was the cause.
  return s.type == "InvalidSignatureException" && s.message.find("Signature expired") != std::string::npos;
}

json GetIdRequest(const std::string& identityPool) { return {{"IdentityPoolId", identityPool}}; }
json GetCredentialsRequest(const std::string& identityId) { return {{"IdentityId", identityId}}; }

bool ReadGetId(std::string_view body, std::string& identityId, std::string& error) {
  json doc = json::parse(body, nullptr, false);
  // The order matters: indexing a missing key of a mutable document would insert a null.
  if (!doc.is_object() || !doc.contains("IdentityId") || !doc["IdentityId"].is_string() ||
      doc["IdentityId"].get<std::string>().empty()) {
    error = "the identity service's answer to GetId holds no IdentityId";
    return false;
  }
  identityId = doc["IdentityId"].get<std::string>();
  return true;
}

bool ReadCredentials(std::string_view body, SigningKeys& keys, int64_t& expiration, std::string& error) {
  json doc = json::parse(body, nullptr, false);
  // Set ahead so that each early return below carries it; cleared on success.
  error = "the identity service's answer to GetCredentialsForIdentity holds no usable Credentials";
  if (!doc.is_object() || !doc.contains("Credentials") || !doc["Credentials"].is_object()) return false;
  auto& c = doc["Credentials"];
  for (const char* k : {"AccessKeyId", "SecretKey", "SessionToken"})
    if (!c.contains(k) || !c[k].is_string() || c[k].get<std::string>().empty()) return false;
  if (!c.contains("Expiration") || !c["Expiration"].is_number()) return false;
  double e = c["Expiration"].get<double>();
  // Past the year 9999 is no time, and would not fit the seconds it is kept in.
  if (!std::isfinite(e) || e <= 0 || e >= 253402300800.0) return false;
  // The keys are written only after all checks passed, so a refused answer leaves the caller's old
  // ones whole.
  keys.accessKeyId = c["AccessKeyId"].get<std::string>();
  keys.secretAccessKey = c["SecretKey"].get<std::string>();
  keys.sessionToken = c["SessionToken"].get<std::string>();
  // A fraction of a second is cut off, which puts the expiry slightly early, not late.
  expiration = static_cast<int64_t>(e);
  error.clear();
  return true;
}

}  // namespace engine::cloud
