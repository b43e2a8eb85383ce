// The --jq filter of the real binary against the jq binary: `korvel … --jq F`
// prints what `korvel … -o json | jq -c F` prints, for a record and for a
// list page, in the json, raw and id modes: paths, map, select, input, member
// order, numbers beyond 2^53 and errors.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/command_fixture.hpp"

namespace {

using testsupport::RunResult;

using JQOracleTest = testsupport::CommandTest;

// Members out of key order, integers past 2^53 and 2^64, a double, a text
// with a tab, a null: what jq and the writer might each lay out otherwise.
const nlohmann::json kRun = nlohmann::json::parse(R"({
  "object": "extract_run", "id": "exr_1", "status": "PROCESSED",
  "output": {"value": {
    "zeta": 1, "alpha": {"b": 2, "a": [3, 12345678901234567890]},
    "items": [{"id": "it_1", "n": 1}, {"id": "it_2", "n": 2.5}, {"id": "it_3", "n": -9223372036854775809}],
    "text": "a\tb", "nothing": null, "top": 18446744073709551615, "odd": 9007199254740993
  }}})");

const nlohmann::json kPage = nlohmann::json::parse(R"({
  "object": "list", "nextPageToken": null,
  "data": [
    {"object": "file", "id": "file_2", "name": "b.pdf", "type": "application/pdf", "createdAt": "2026-01-02T00:00:00Z"},
    {"object": "file", "id": "file_1", "name": "a\ttab.txt", "type": "text/plain", "createdAt": "2026-01-01T00:00:00Z"}
  ]})");

enum Modes { kJSON = 1, kRaw = 2, kID = 4 };

struct Case {
  std::string filter;
  int modes;
};

// What korvel's raw and id modes print of jq's compact results: a text
// unquoted, null nothing (raw) and, for id, an object's text "id".
std::string AsMode(const std::string& compact, int mode) {
  std::string out;
  for (const std::string& line : testsupport::SplitLines(compact)) {
    const nlohmann::json value = nlohmann::json::parse(line);
    if (value.is_string()) {
      out += value.get<std::string>() + "\n";
    } else if (mode == kRaw) {
      if (!value.is_null()) out += line + "\n";
    } else if (value.is_object() && value.contains("id") && value["id"].is_string()) {
      out += value["id"].get<std::string>() + "\n";
    } else {
      ADD_FAILURE() << "no ID in " << line;
    }
  }
  return out;
}

// jq's message of a runtime error, as korvel's Error block words it.
std::string AsKorvelError(const std::string& jq_err) {
  const std::string marker = "): ";
  const std::size_t at = jq_err.find(marker);
  EXPECT_NE(at, std::string::npos) << jq_err;
  std::string message = jq_err.substr(at + marker.size());
  while (!message.empty() && message.back() == '\n') message.pop_back();
  return "Error: jq runtime: " + message + "\n";
}

std::string Quoted(const std::string& filter) {
  std::string quoted = "'";
  for (char c : filter) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

void Compare(const std::function<RunResult(std::vector<std::string>)>& run, const std::vector<Case>& cases) {
  RunResult json = run({"-o", "json"});
  ASSERT_EQ(json.status, 0) << json.err;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    RunResult jq = testsupport::RunShell("jq -c " + Quoted(c.filter), json.out);
    for (int mode : {kJSON, kRaw, kID}) {
      if (!(c.modes & mode)) continue;
      SCOPED_TRACE(mode == kJSON ? "json" : mode == kRaw ? "raw" : "id");
      std::vector<std::string> args = {"--jq", c.filter};
      if (mode == kRaw) args.insert(args.end(), {"-o", "raw"});
      if (mode == kID) args.insert(args.end(), {"-o", "id"});
      RunResult ours = run(args);
      if (jq.status != 0) {
        EXPECT_EQ(ours.status, 1);
        EXPECT_EQ(ours.out, "");
        EXPECT_EQ(ours.err, AsKorvelError(jq.err));
        continue;
      }
      EXPECT_EQ(ours.status, 0) << ours.err;
      EXPECT_EQ(ours.err, "");
      EXPECT_EQ(ours.out, mode == kJSON ? jq.out : AsMode(jq.out, mode));
    }
  }
}

TEST_F(JQOracleTest, ARecordFilteredIsWhatJQMakesOfItsJSON) {
  const std::vector<Case> cases = {
      {".", kJSON | kRaw | kID},
      {".output.value", kJSON | kRaw},
      {".output.value.alpha", kJSON | kRaw},
      {".output.value.alpha.a[1]", kJSON | kRaw},
      {".output.value.items[].id", kJSON | kRaw | kID},
      {".output.value.items[]", kJSON | kRaw | kID},
      {".output.value.items | map(.n)", kJSON | kRaw},
      {"[.output.value.items[] | select(.n > 1) | .id]", kJSON | kRaw},
      {".output.value | keys_unsorted", kJSON | kRaw},
      {".output.value | to_entries | map(.key)", kJSON | kRaw},
      {".output.value.top, .output.value.odd, .output.value.alpha.a[1] + 1", kJSON | kRaw},
      {".output.value.items[2].n", kJSON | kRaw},
      {".output.value.text, .output.value.nothing, .missing", kJSON | kRaw},
      {"[., input]", kJSON},
      {"try input catch .", kJSON | kRaw | kID},
      {".output.value.text.x", kJSON},
      {".output.value.items[] | error(.id)", kJSON},
  };
  auto run = [&](std::vector<std::string> args) {
    service_->Script("GET", "/extract_runs/exr_1", nlohmann::json::array({{{"status", 200}, {"body", kRun}}}).dump());
    args.insert(args.begin(), {"runs", "get", "exr_1"});
    return Run({.args = args});
  };
  Compare(run, cases);
}

TEST_F(JQOracleTest, AListPageFilteredIsWhatJQMakesOfItsJSON) {
  const std::vector<Case> cases = {
      {".", kJSON | kRaw},
      {".data[0].id", kJSON | kRaw | kID},
      {".data[].id", kJSON | kRaw | kID},
      {".data[]", kJSON | kRaw | kID},
      {".data | map(.name)", kJSON | kRaw},
      {".data[] | select(.type == \"text/plain\") | .name", kJSON | kRaw | kID},
      {".data[0] | keys_unsorted", kJSON | kRaw},
      {"[.data[].createdAt] | sort", kJSON | kRaw},
      {"try input catch .", kJSON | kRaw | kID},
      {".data.id", kJSON},
      {".data[] | .id[0]", kJSON},
  };
  auto run = [&](std::vector<std::string> args) {
    service_->Script("GET", "/files", nlohmann::json::array({{{"status", 200}, {"body", kPage}}}).dump());
    args.insert(args.begin(), {"files", "list"});
    return Run({.args = args});
  };
  Compare(run, cases);
}

}  // namespace
