// Reading the identity service's credentials: only an answer with every field and a time that is
// a time gives keys.
#include "platform/cloud/wire.h"

#include <gtest/gtest.h>

namespace engine::cloud {
namespace {

TEST(WireTest, CredentialsNeedEveryFieldAndAnExpirationThatIsATime) {
  auto answer = [](const std::string& expiration) {
    return R"({"Credentials": {"AccessKeyId": "AK", "SecretKey": "SK", "SessionToken": "ST", "Expiration": )" +
           expiration + "}}";
  };
  SigningKeys keys;
  int64_t expiration = 0;
  std::string error;
  ASSERT_TRUE(ReadCredentials(answer("1700000000.5"), keys, expiration, error)) << error;
  EXPECT_EQ(expiration, 1700000000);
  EXPECT_EQ(keys.sessionToken, "ST");
  // 1e300 once became an out-of-range conversion to whole seconds.
  for (const char* bad : {"1e300", "-5", "0", "\"soon\""}) {
    error.clear();
    EXPECT_FALSE(ReadCredentials(answer(bad), keys, expiration, error)) << bad;
    EXPECT_NE(error, "") << bad;
  }
}

}  // namespace
}  // namespace engine::cloud

namespace engine::cloud {
namespace {

TEST(WireTest, AnAnswerNestedDeeperThanReadersAllowIsNoAnswer) {
  // A scan's last key goes back in the next request: copying one this deep overflowed the stack.
  std::string deep = R"({"LastEvaluatedKey": {"a": )" + std::string(30000, '[') + std::string(30000, ']') + "}}";
  EXPECT_TRUE(AnswerObject(deep).is_null());
  EXPECT_TRUE(AnswerObject("[1]").is_null());
  EXPECT_EQ(AnswerObject(R"({"Count": 1})").value("Count", 0), 1);
}

}  // namespace
}  // namespace engine::cloud
