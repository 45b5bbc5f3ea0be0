// ward360 results: every row of the results table, for a person to see what was uploaded.
#include <chrono>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "app/cloud_wiring.h"
#include <CLI/CLI.hpp>

#include "app/commands.h"
#include "app/paths.h"
#include "platform/engine/runtime.h"

namespace ward360::app {

namespace {

struct ResultsOptions {
  std::string settings;
  std::string format = "csv";
  std::string table = "dvktb";
};

// The results row's attributes in the order it is built; others follow by name.
const char* const kRowOrder[] = {"email", "RegistreDate", "FullName", "Country", "Background", "Q1H", "Q2H",
                                 "Q3", "Q4", "Q5", "Q61", "Q62", "Q63", "Q7H", "Q8H", "TOTALPOINT",
                                 "END DATE", "PhoneSystem", "DeviceModel", "DeviceOS"};

// Quotes a value only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: say "hi" becomes "say ""hi""".
std::string CsvField(const std::string& v) {
  if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
  std::string out = "\"";
  for (char c : v) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Goes through the items twice, because the header must name each column before the first row is
// printed. An empty table still gets the header of the known columns.
void PrintCsv(const std::vector<engine::CloudItem>& items) {
  std::vector<std::string> columns(std::begin(kRowOrder), std::end(kRowOrder));
  std::set<std::string> known(columns.begin(), columns.end()), extra;
  for (auto& item : items)
    for (auto& [k, v] : item)
      if (!known.count(k)) extra.insert(k);
  // The set has dropped repeats and sorted the names, so the same attributes give the same header
  // whatever the order of the rows.
  columns.insert(columns.end(), extra.begin(), extra.end());
  std::string line;
  for (size_t i = 0; i < columns.size(); ++i) line += (i ? "," : "") + CsvField(columns[i]);
  std::printf("%s\n", line.c_str());
  for (auto& item : items) {
    line.clear();
    for (size_t i = 0; i < columns.size(); ++i) {
      auto it = item.find(columns[i]);
      // An attribute the row lacks prints as an empty field, which keeps later values under their
      // own columns.
      line += (i ? "," : "") + CsvField(it == item.end() ? "" : it->second);
    }
    std::printf("%s\n", line.c_str());
  }
}

// Returns the exit code: 0 once the rows are printed, 2 when the table cannot be read.
int PrintResults(const ResultsOptions& o) {
  Settings settings = o.settings.empty() ? Settings{} : LoadSettings(o.settings);
  std::string dataDir = !settings.dataDir.empty() ? settings.dataDir : DefaultDataDir();
  engine::Runtime rt;
  auto tables = MakeCloudTables(settings.cloud, dataDir);
  auto owner = std::make_shared<int>(0);
  // Empty until the scan answers, which is what the loop below waits for. The callback writes to
  // it by reference, so it must stay in place until then.
  std::optional<std::pair<engine::CloudStatus, engine::CloudScanResult>> got;
  // Every page: an operator wants the whole table.
  tables->Scan(o.table, {}, 1 << 20, owner,
               [&](const engine::CloudStatus& s, const engine::CloudScanResult& r) { got.emplace(s, r); });
  while (!got) {
    rt.Step();
    // Asked again so that an answer from this step ends the wait without a last pause; the pause
    // keeps the loop from taking a whole core.
    if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The status and rows in got are copies, so they can be read after the tables are gone.
  tables.reset();
  auto& [status, result] = *got;
  if (!status.ok()) {
    std::fprintf(stderr, "ward360 results: the table \"%s\" at %s cannot be read: %s\n", o.table.c_str(),
                 settings.cloud.endpoint.c_str(), status.Describe().c_str());
    return 2;
  }
  // AddResultsCommand lets only csv and jsonl through, so whatever is not jsonl here is csv.
  if (o.format == "jsonl") {
    // Dumped without indentation, and with line breaks inside values escaped, so each row stays on
    // one line.
    for (auto& item : result.items) std::printf("%s\n", nlohmann::json(item).dump().c_str());
  } else {
    PrintCsv(result.items);
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace

void AddResultsCommand(CLI::App& app, int& exitCode) {
  auto opts = std::make_shared<ResultsOptions>();
  auto* cmd = app.add_subcommand("results", "Print every row of the cloud results table");
  cmd->add_option("--settings", opts->settings, "The settings file (cloud endpoint, identity pool, regions)")
      ->type_name("FILE");
  cmd->add_option("--format", opts->format, "csv (a header line, then one line a row) or jsonl (one object a row)")
      ->check(CLI::IsMember({"csv", "jsonl"}));
  cmd->add_option("--table", opts->table, "The table to print (default: dvktb)")->type_name("NAME");
  // Runs during parsing, after this function has returned: the callback shares ownership of the
  // options, while exitCode is a reference the caller must keep alive.
  cmd->callback([opts, &exitCode] { exitCode = PrintResults(*opts); });
}

}  // namespace ward360::app
