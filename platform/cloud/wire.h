#pragma once
// The shapes of DynamoDB's JSON 1.0 protocol and Cognito Identity's JSON 1.1 protocol that the
// client uses, and the reading of their errors.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cloud_tables.h"
#include "platform/cloud/sigv4.h"

namespace engine::cloud {

inline constexpr const char* kDynamoTargetPrefix = "DynamoDB_20120810.";
inline constexpr const char* kDynamoContentType = "application/x-amz-json-1.0";
inline constexpr const char* kIdentityTargetPrefix = "AWSCognitoIdentityService.";
inline constexpr const char* kIdentityContentType = "application/x-amz-json-1.1";

// Text attributes as {"S": text}.
nlohmann::json ItemToWire(const CloudItem& item);
// S and N values as their text; attributes of any other type are left out. False (with why)
// when the item is not an object of attribute values.
bool ItemFromWire(const nlohmann::json& wire, CloudItem& out, std::string& error);

nlohmann::json DescribeTableRequest(const std::string& table);
nlohmann::json GetItemRequest(const std::string& table, const CloudItem& key);
nlohmann::json PutItemRequest(const std::string& table, const CloudItem& item, PutCondition condition,
                              const std::string& keyAttribute);
// exclusiveStartKey: the previous answer's LastEvaluatedKey, or null for the first page.
// pageSize: items per answer, 0 for the service's own limit.
nlohmann::json ScanRequest(const std::string& table, const std::vector<std::string>& attributes,
                           const nlohmann::json& exclusiveStartKey, int pageSize = 0);

// The JSON object of a successful answer, or null when the body is none: not JSON, not an
// object, or nested deeper than the engine's readers allow (requests copy parts of answers back,
// and copies recurse over nesting).
nlohmann::json AnswerObject(std::string_view body);

// The status of an answer: ok for 2xx, else the kind read from "__type" (the part after "#")
// and the HTTP status, with the service's message.
CloudStatus StatusOfAnswer(int httpStatus, std::string_view body);
bool IsRetryable(CloudErrorKind kind);
// The service's error type names that need new credentials or a corrected clock.
bool IsExpiredToken(const CloudStatus& s);
bool IsClockSkewed(const CloudStatus& s);

nlohmann::json GetIdRequest(const std::string& identityPool);
nlohmann::json GetCredentialsRequest(const std::string& identityId);
// False (with why) for an answer without the fields.
bool ReadGetId(std::string_view body, std::string& identityId, std::string& error);
bool ReadCredentials(std::string_view body, SigningKeys& keys, int64_t& expirationEpochSeconds, std::string& error);

}  // namespace engine::cloud
