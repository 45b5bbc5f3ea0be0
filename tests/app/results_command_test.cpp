// ward360 results against the local stack: every page of the table, as CSV or JSON lines.
#include <httplib.h>

#include <chrono>
#include <optional>
#include <thread>

#include "app/cloud_wiring.h"
#include "platform/engine/runtime.h"
#include "tests/support/cloud_stack.h"
#include "tests/support/exe_fixture.h"

namespace {

// Each test gets its own local service and a settings file pointing to it. Rows are stored through
// the app's cloud tables from this process, then read back by running the command.
class ResultsCommandTest : public ExeFixture {
 protected:
  // The base class is set up first, before dir_ and Write are used.
  void SetUp() override {
    ExeFixture::SetUp();
    Write("settings.json", R"({"data_dir": ")" + (dir_ / "data").string() + R"(", "cloud": {"endpoint": ")" +
                               stack.endpoint() + R"("}})");
  }
  // Stores one row and returns once the answer is in. The callback writes to a local by reference,
  // which holds because the loop does not leave before the callback has run.
  void Put(const engine::CloudItem& item) {
    engine::Runtime rt;
    ward360::app::CloudSettings cloud;
    cloud.endpoint = stack.endpoint();
    auto tables = ward360::app::MakeCloudTables(cloud, "");
    auto owner = std::make_shared<int>(0);
    std::optional<engine::CloudStatus> got;
    tables->PutItem("dvktb", item, engine::PutCondition::None, "email", owner,
                    [&](const engine::CloudStatus& s) { got = s; });
    // The answer is delivered while the runtime steps, so without Step() the loop would not end. A
    // failed request also fills got.
    while (!got) {
      rt.Step();
      std::this_thread::yield();
    }
    // A failing ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(got->ok()) << got->Describe();
  }
  std::string Out() const { return Slurp(dir_ / "out.txt"); }
  testutil::CloudStack stack;
};

TEST_F(ResultsCommandTest, PrintsEveryRowAsCsvOrJsonLines) {
  // The rows have different attributes, and their values contain a comma and quotes, the
  // characters CSV must quote.
  Put({{"email", "a@example.org"}, {"FullName", "Ruiz, Ana"}, {"TOTALPOINT", "4"}, {"END DATE", "2024-01-01 09:00"}});
  Put({{"email", "b@example.org"}, {"Note", "say \"hi\""}});
  std::string settings = "--settings '" + (dir_ / "settings.json").string() + "'";

  ASSERT_EQ(Ward360("results " + settings), 0) << Err();
  std::string csv = Out();
  std::string header = csv.substr(0, csv.find('\n'));
  // rfind with position 0 tests for a prefix.
  EXPECT_EQ(header.rfind("email,RegistreDate,FullName,Country,Background,Q1H,", 0), 0u) << header;
  EXPECT_NE(header.find(",END DATE,PhoneSystem,DeviceModel,DeviceOS,Note"), std::string::npos) << "others last";
  // The empty place between the commas is RegistreDate, which this row lacks.
  EXPECT_NE(csv.find("a@example.org,,\"Ruiz, Ana\","), std::string::npos) << csv;
  EXPECT_NE(csv.find(",\"say \"\"hi\"\"\""), std::string::npos) << csv;

  ASSERT_EQ(Ward360("results --format jsonl " + settings), 0) << Err();
  std::string jsonl = Out();
  // Only attributes the row has are printed, with names in byte order: capitals come first, so
  // email is last.
  EXPECT_NE(jsonl.find(R"({"END DATE":"2024-01-01 09:00","FullName":"Ruiz, Ana","TOTALPOINT":"4","email":"a@example.org"})"),
            std::string::npos)
      << jsonl;
  // Two rows give two line ends, so the last line is ended too.
  EXPECT_EQ(std::count(jsonl.begin(), jsonl.end(), '\n'), 2);
}

TEST_F(ResultsCommandTest, AServiceThatCannotBeReachedIsOneMessage) {
  // The endpoint text is still needed after the stop, for the expected message.
  stack.Stop();
  EXPECT_EQ(Ward360("results --settings '" + (dir_ / "settings.json").string() + "'"), 2);
  EXPECT_NE(Err().find("ward360 results: the table \"dvktb\" at " + stack.endpoint() + " cannot be read: "),
            std::string::npos)
      << Err();
}

}  // namespace
