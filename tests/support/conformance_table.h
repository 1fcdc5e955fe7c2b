// Reading the shared table of cases: rows of tab-separated fields, comments
// left out, and the escapes of its text fields.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "conformance_tables.h"

namespace delta::testing {

// \n, \t, \r and \\ in a text field.
inline std::string Unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
  }
  return out;
}

// The lines of a text, without their '\n' (a final '\n' ends the last line;
// it starts no empty one).
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The rows of a table: each line's fields, comment lines ('#') and empty
// lines left out.
inline std::vector<std::vector<std::string>> TableRows(const std::string& table) {
  std::vector<std::vector<std::string>> rows;
  std::size_t start = 0;
  while (start < table.size()) {
    std::size_t end = table.find('\n', start);
    if (end == std::string::npos) end = table.size();
    const std::string line = table.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (;;) {
      const std::size_t tab = line.find('\t', from);
      fields.push_back(line.substr(from, tab - from));
      if (tab == std::string::npos) break;
      from = tab + 1;
    }
    rows.push_back(fields);
  }
  return rows;
}

// One frame as a surface reports it, in the columns of frames.tsv: frame,
// line, outcome, samples, bit, bits_left, column.
struct Reported {
  std::string frame, line, outcome, samples, bit, bits_left, column;
  bool operator==(const Reported&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Reported& r) {
  return os << "frame " << r.frame << " line " << r.line << ": " << r.outcome << " [" << r.samples << "] bit "
            << r.bit << " left " << r.bits_left << " column " << r.column;
}

// One case of frames.tsv: its rows, in order.
struct FrameCase {
  std::string name, kind, input;
  int width;
  std::vector<std::vector<std::string>> rows;  // frame, line, outcome, samples, bit, bits_left, column
};

inline std::vector<FrameCase> FrameCases() {
  std::vector<FrameCase> cases;
  for (const auto& row : TableRows(kFramesTable)) {
    if (row.size() != 11) continue;
    if (cases.empty() || cases.back().name != row[0]) cases.push_back({row[0], row[1], row[3], std::stoi(row[2]), {}});
    cases.back().rows.push_back(std::vector<std::string>(row.begin() + 4, row.end()));
  }
  return cases;
}

}  // namespace delta::testing
