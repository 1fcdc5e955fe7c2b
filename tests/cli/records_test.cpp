// The tool's CSV rows against rows formatted one by one with std::to_string:
// indices whose digit count grows, that cross a multiple of 10^8 or come near
// the top of 64 bits, samples of every width, file fields short, quoted and
// longer than the writer's row block, with and without the line column of
// text input.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "records.h"

namespace {

using morvela_cli::Format;
using morvela_cli::RecordWriter;

template <typename Sample>
std::vector<Sample> Samples(std::size_t n) {
  std::vector<Sample> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t r = (i * 0x9E3779B97F4A7C15ull) >> 17;
    v[i] = i % 5 == 0 ? std::numeric_limits<Sample>::min()
           : i % 7 == 0 ? std::numeric_limits<Sample>::max()
                        : static_cast<Sample>(r);
  }
  return v;
}

template <typename Sample>
std::string Expected(const std::string& lead, const std::vector<Sample>& samples, std::uint64_t index) {
  std::string out;
  for (std::size_t i = 0; i < samples.size(); ++i)
    out += lead + std::to_string(index + i) + "," + std::to_string(+samples[i]) + "\n";
  return out;
}

template <typename Sample>
void Check(const std::string& file, std::uint64_t index, std::size_t count) {
  const std::vector<Sample> samples = Samples<Sample>(count);
  const bool with_file = !file.empty();
  std::string field;
  if (with_file) field = (file.find(',') == std::string::npos ? file : "\"" + file + "\"") + ",";
  for (const bool with_line : {false, true}) {
    const RecordWriter writer(Format::Csv, with_file, with_line);
    const morvela_cli::FrameId id{7, with_line ? 123456789012u : 0u};
    morvela_cli::OutBuffer out("kept|");
    writer.StreamSamples(out, file, id, 8 * sizeof(Sample), samples.data(), samples.size(), index);
    const std::string expected = "kept|" + Expected(field + (with_line ? "7,123456789012," : "7,"), samples, index);
    EXPECT_TRUE(out.view() == expected) << "width " << 8 * sizeof(Sample) << " index " << index << " count " << count
                                 << " file of " << file.size() << " characters, line column " << with_line;
  }
}

TEST(CsvRows, MatchRowsFormattedOneByOne) {
  constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::uint64_t index;
    std::size_t count;
  };
  const Case cases[] = {
      {0, 1200},                  // 9 -> 10, 99 -> 100, 999 -> 1000
      {99999990, 20},             // into nine digits
      {700000000 - 3, 6},         // across a multiple of 10^8
      {1234567890123456789, 40},  // 19 digits
      {kTop - 5, 5},              // the last indices of 64 bits
  };
  const std::string files[] = {"", "a.hex", "in,put.hex", std::string(20000, 'f')};
  for (const std::string& file : files) {
    for (const Case& c : cases) {
      Check<std::uint8_t>(file, c.index, c.count);
      Check<std::int16_t>(file, c.index, c.count);
      Check<std::int32_t>(file, c.index, c.count);
    }
  }
}

}  // namespace
