// The shared table of cases (tests/conformance) through the tool: hexadecimal
// text decoded to ndjson (frame, line, outcome, samples, bit, bits_left,
// column of every record), each frame of it through `inspect` (its outcome
// and the bit where its codes end), files decoded with --input bin (a
// container, or one plain stream), and every line of integers through
// `encode` (data lines encode and decode back, error lines are named with
// their column).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "conformance_table.h"
#include "run_tool.h"

namespace {

using cli_testing::RunTool;
using cli_testing::Scratch;
using cli_testing::WriteFile;
using delta::testing::kFramesTable;
using delta::testing::Lines;
using delta::testing::kSeriesTable;
using delta::testing::Reported;
using delta::testing::TableRows;
using delta::testing::Unescape;

// The fields of one flat JSON record as text: numbers as written, strings
// without their quotes (escapes kept), arrays as their comma-separated
// content.
std::map<std::string, std::string> ParseRecord(const std::string& text) {
  std::map<std::string, std::string> fields;
  std::size_t at = text.find('{');
  EXPECT_NE(at, std::string::npos) << text;
  ++at;
  while (at < text.size() && text[at] != '}') {
    if (text[at] == ',') ++at;
    const std::size_t key_end = text.find('"', at + 1);
    const std::string key = text.substr(at + 1, key_end - at - 1);
    at = key_end + 2;  // past '"' and ':'
    std::size_t end = at;
    std::string value;
    if (text[at] == '"') {
      for (end = at + 1; text[end] != '"'; ++end)
        if (text[end] == '\\') ++end;
      value = text.substr(at + 1, end - at - 1);
      ++end;
    } else if (text[at] == '[') {
      end = text.find(']', at);
      value = text.substr(at + 1, end - at - 1);
      ++end;
    } else {
      end = text.find_first_of(",}", at);
      value = text.substr(at, end - at);
    }
    fields[key] = value;
    at = end;
  }
  return fields;
}

std::vector<std::map<std::string, std::string>> Records(const std::string& ndjson) {
  std::vector<std::map<std::string, std::string>> records;
  std::size_t start = 0;
  while (start < ndjson.size()) {
    const std::size_t end = ndjson.find('\n', start);
    records.push_back(ParseRecord(ndjson.substr(start, end - start)));
    start = end + 1;
  }
  return records;
}

// One frame as the tool reported it, in the table's columns; what a record
// does not carry for its outcome is "-" (ok records carry no bits, invalid
// ones no bits left, which the table gives as 0).
std::string Field(const std::map<std::string, std::string>& record, const std::string& key) {
  const auto it = record.find(key);
  return it == record.end() || it->second.empty() ? "-" : it->second;
}

Reported FromRecord(const std::map<std::string, std::string>& record) {
  const std::string outcome = Field(record, "outcome");
  const bool bits = outcome == "truncated" || outcome == "invalid";
  return {Field(record, "frame"),
          Field(record, "line"),
          outcome,
          Field(record, "samples"),
          bits ? Field(record, "bit") : "-",
          outcome == "truncated" ? Field(record, "bits_left") : outcome == "invalid" ? "0" : "-",
          Field(record, "column")};
}

Reported FromRow(const std::vector<std::string>& row) {
  const std::string& outcome = row[6];
  const bool bits = outcome == "truncated" || outcome == "invalid";
  return {row[4], row[5], outcome, row[7], bits ? row[8] : "-", bits ? row[9] : "-", row[10]};
}

std::string FromHexText(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// The lines of a text, split as the tool splits them.
TEST(Conformance, EveryFrameOfTheTableThroughDecode) {
  std::map<std::string, std::vector<std::vector<std::string>>> cases;
  std::vector<std::string> order;
  for (auto& row : TableRows(kFramesTable)) {
    ASSERT_EQ(row.size(), 11u) << row[0];
    if (!cases.count(row[0])) order.push_back(row[0]);
    cases[row[0]].push_back(row);
  }
  ASSERT_GT(order.size(), 20u);
  for (const std::string& name : order) {
    SCOPED_TRACE(name);
    const auto& rows = cases[name];
    const bool hex = rows[0][1] == "hex";
    const std::string& width = rows[0][2];
    Scratch scratch;
    const auto path = scratch / "input";
    WriteFile(path, hex ? Unescape(rows[0][3]) : FromHexText(rows[0][3]));
    std::vector<std::string> args{"decode", "-w", width, "-f", "ndjson"};
    if (!hex) args.insert(args.end(), {"--input", "bin"});
    args.push_back(path.string());
    const auto r = RunTool(args);

    std::vector<Reported> expected, got;
    bool all_ok = true;
    for (const auto& row : rows) {
      expected.push_back(FromRow(row));
      all_ok = all_ok && row[6] == "ok";
    }
    for (const auto& record : Records(r.out)) got.push_back(FromRecord(record));
    EXPECT_EQ(got, expected);
    EXPECT_EQ(r.status, all_ok ? 0 : 1) << r.err;
    // A line that is not a frame is named on standard error with its line,
    // column and frame number.
    for (const auto& row : rows) {
      if (!hex || row[6] != "error") continue;
      EXPECT_NE(r.err.find(":" + row[5] + ":" + row[10] + ": "), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("(frame " + row[4] + ")"), std::string::npos) << r.err;
    }
  }
}

// `inspect` tells each frame of the hexadecimal rows the same: its outcome,
// and where its codes end (the bit after the last code, or the invalid one).
TEST(Conformance, EveryHexFrameOfTheTableThroughInspect) {
  std::size_t checked = 0;
  for (const auto& row : TableRows(kFramesTable)) {
    if (row[1] != "hex" || row[6] == "error") continue;
    SCOPED_TRACE(row[0] + " frame " + row[4]);
    const std::string line = Lines(Unescape(row[3]))[std::stoul(row[5]) - 1];
    const auto r = RunTool({"inspect", "-w", row[2], line});
    const std::size_t at = r.out.find("summary: ");
    ASSERT_NE(at, std::string::npos) << r.out << r.err;
    const std::string summary = r.out.substr(at);
    EXPECT_EQ(summary.find("summary: " + std::string(row[6] == "invalid" ? "invalid code" : row[6].c_str())), 0u)
        << summary;
    if (row[6] == "invalid") {
      EXPECT_NE(summary.find("invalid code at bit " + row[8] + ":"), std::string::npos) << summary;
    } else {
      const std::uint64_t total = std::stoull(row[8]) + std::stoull(row[9]);
      EXPECT_NE(summary.find(", " + row[8] + " of " + std::to_string(total) + " bits in codes"), std::string::npos)
          << summary;
    }
    EXPECT_EQ(r.status, row[6] == "ok" ? 0 : 1);
    ++checked;
  }
  EXPECT_GT(checked, 20u);
}

// `inspect --frame N` finds every frame of the table in its whole input (text
// or binary) by the number decode gives it, and tells its outcome, samples
// and bit as decode does; a hexadecimal frame lists as the same line given
// on the command line. A frame that is no frame (bad text, a container's
// bad length) is refused with where it is.
TEST(Conformance, EveryFrameOfTheTableThroughInspectByItsNumber) {
  std::size_t checked = 0;
  for (const auto& row : TableRows(kFramesTable)) {
    if (row[4] == "-") continue;
    SCOPED_TRACE(row[0] + " frame " + row[4]);
    const bool hex = row[1] == "hex";
    const std::string input = hex ? Unescape(row[3]) : FromHexText(row[3]);
    std::vector<std::string> args{"inspect", "-w", row[2], "--frame", row[4]};
    if (!hex) args.insert(args.end(), {"--input", "bin"});
    const auto r = RunTool(args, input);
    if (row[6] == "error") {
      EXPECT_EQ(r.status, 2);
      if (hex) {
        EXPECT_NE(r.err.find("<stdin>:" + row[5] + ":" + row[10] + ": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("(frame " + row[4] + ")"), std::string::npos) << r.err;
      }
      continue;
    }
    const std::size_t at = r.out.find("summary: ");
    ASSERT_NE(at, std::string::npos) << r.out << r.err;
    const std::string summary = r.out.substr(at);
    EXPECT_EQ(summary.find("summary: " + std::string(row[6] == "invalid" ? "invalid code at bit " + row[8] + ":"
                                                                          : row[6])),
              0u)
        << summary;
    const std::size_t samples = row[7] == "-" ? 0 : std::count(row[7].begin(), row[7].end(), ',') + 1;
    EXPECT_NE(summary.find(" " + std::to_string(samples) + " samples"), std::string::npos) << summary;
    EXPECT_EQ(r.status, row[6] == "ok" ? 0 : 1);
    if (hex) {
      const std::string line = Lines(input)[std::stoul(row[5]) - 1];
      const auto alone = RunTool({"inspect", "-w", row[2], line});
      EXPECT_EQ(r.out.substr(r.out.find('\n')), alone.out.substr(alone.out.find('\n')));
    }
    ++checked;
  }
  EXPECT_GT(checked, 30u);
}

// Every line of integers of the table through `encode` at 32 bits: data
// lines give one frame that decodes back to their values (or, for values
// beyond 32 bits, the first such value is named at its column), skip lines
// give nothing, error lines are named with their column and series number.
TEST(Conformance, EverySeriesLineOfTheTableThroughEncode) {
  const auto rows = TableRows(kSeriesTable);
  ASSERT_GT(rows.size(), 10u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 5u);
    const std::string line = Unescape(row[0]);
    SCOPED_TRACE("'" + row[0] + "'");
    const auto r = RunTool({"encode", "-w", "32"}, line + "\n");
    if (row[1] == "skip") {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, "");
      continue;
    }
    if (row[1] == "error") {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err.find("<stdin>:1:" + row[3] + ": "), 0u) << r.err;
      EXPECT_NE(r.err.find("(series 1)"), std::string::npos) << r.err;
      if (row[4].size() > 1) {
        EXPECT_NE(r.err.find("'" + row[4] + "'"), std::string::npos) << r.err;
      }
      continue;
    }
    std::vector<std::int64_t> values;
    std::string text = row[2];
    for (char& c : text)
      if (c == ',') c = '\n';
    for (const std::string& v : Lines(text)) values.push_back(std::stoll(v));
    std::size_t bad = values.size();
    for (std::size_t i = 0; i < values.size() && bad == values.size(); ++i)
      if (values[i] < std::numeric_limits<std::int32_t>::min() || values[i] > std::numeric_limits<std::int32_t>::max())
        bad = i;
    if (bad != values.size()) {
      const std::size_t column = line.find(std::to_string(values[bad]));
      ASSERT_NE(column, std::string::npos);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err.find("<stdin>:1:" + std::to_string(column + 1) + ": " + std::to_string(values[bad]) +
                           " is out of range for width 32"),
                0u)
          << r.err;
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    const auto decoded = RunTool({"decode", "-w", "32", "-f", "ndjson"}, r.out);
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_EQ(decoded.out, "{\"frame\":1,\"line\":1,\"outcome\":\"ok\",\"samples\":[" + row[2] + "]}\n");
  }
}

}  // namespace
