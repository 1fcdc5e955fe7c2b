// Encode then decode through the tool at 8, 16 and 32 bits, over random
// series with wrap-around, escapes and the extremes of each width: the frames
// are checked against the core decoder and against the shortest length the
// format allows, then decoded back by the tool, from hexadecimal lines and
// from a container of all of them.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "delta/decoder_state.h"
#include "delta/encoder.h"
#include "delta/stream.h"
#include "run_tool.h"

namespace {

using cli_testing::RunTool;

template <typename Sample>
std::vector<std::vector<std::int64_t>> RandomSeries(std::uint32_t seed) {
  using U = std::make_unsigned_t<Sample>;
  constexpr int kWidth = 8 * sizeof(Sample);
  std::mt19937_64 rng(seed);
  std::vector<std::vector<std::int64_t>> all;
  for (int s = 0; s < 60; ++s) {
    std::vector<std::int64_t> series;
    const std::size_t n = rng() % 300;
    U value = static_cast<U>(rng());
    for (std::size_t i = 0; i < n; ++i) {
      switch (rng() % 6) {
        case 0: value = static_cast<U>(value + rng() % 3 - 1); break;               // quiet, wrapping
        case 1: value = static_cast<U>(value + (U{1} << (rng() % kWidth))); break;  // any class, escapes
        case 2: value = static_cast<U>(rng()); break;                               // anything
        case 3: value = static_cast<U>(std::numeric_limits<Sample>::min() + rng() % 2); break;
        case 4: value = static_cast<U>(std::numeric_limits<Sample>::max() - rng() % 2); break;
        default: value = static_cast<U>(value + rng() % 64); break;
      }
      series.push_back(static_cast<Sample>(value));
    }
    all.push_back(series);
  }
  return all;
}

std::vector<std::uint8_t> FromHex(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

template <typename Sample>
void RoundTrip(std::uint32_t seed) {
  constexpr int kWidth = 8 * sizeof(Sample);
  using U = std::make_unsigned_t<Sample>;
  const auto all = RandomSeries<Sample>(seed);
  std::string input = "# random series\n";
  for (const auto& series : all) {
    for (std::size_t i = 0; i < series.size(); ++i)
      input += (i == 0 ? "" : i % 3 == 0 ? ", " : " ") + std::to_string(series[i]);
    input += "\n";
  }
  // An empty series is an empty line, which the tool skips.
  std::vector<std::vector<std::int64_t>> expected;
  for (const auto& series : all)
    if (!series.empty()) expected.push_back(series);

  const auto encoded = RunTool({"encode", "-w", std::to_string(kWidth)}, input);
  ASSERT_EQ(encoded.status, 0) << encoded.err;
  std::istringstream lines(encoded.out);
  std::string line;
  std::size_t index = 0;
  std::string decode_input;
  while (std::getline(lines, line)) {
    ASSERT_LT(index, expected.size());
    const auto& series = expected[index++];
    const auto bytes = FromHex(line);
    // The shortest length: every sample's shortest code, padded to a byte.
    std::size_t bits = 0;
    U previous = 0;
    for (auto v : series) {
      bits += static_cast<std::size_t>(delta::ShortestCode(previous, static_cast<U>(v), kWidth).length);
      previous = static_cast<U>(v);
    }
    EXPECT_EQ(bytes.size(), (bits + 7) / 8);
    // The core decoder reads back exactly the series from the whole frame.
    delta::DecoderState<Sample> state{true, static_cast<std::uint8_t>(kWidth), Sample{0}, 0};
    std::vector<Sample> samples(4 * bytes.size() + 1);
    std::size_t count = samples.size();
    std::size_t length = bytes.size();
    EXPECT_TRUE(delta::Decode(state, samples.data(), &count, bytes.data(), &length));
    samples.resize(count);
    EXPECT_EQ(std::vector<std::int64_t>(samples.begin(), samples.end()), series);
    decode_input += line + "\n";
  }
  EXPECT_EQ(index, expected.size());

  // And the tool decodes its own frames back to the series: series N is
  // frame N (on line N here).
  const auto decoded = RunTool({"decode", "-w", std::to_string(kWidth), "-f", "csv"}, decode_input);
  EXPECT_EQ(decoded.status, 0) << decoded.err;
  std::string csv = "frame,line,index,value\n";
  std::string container_csv = "frame,index,value\n";
  for (std::size_t f = 0; f < expected.size(); ++f) {
    for (std::size_t i = 0; i < expected[f].size(); ++i) {
      const std::string n = std::to_string(f + 1);
      const std::string row = std::to_string(i) + "," + std::to_string(expected[f][i]) + "\n";
      csv += n + "," + n + "," + row;
      container_csv += n + "," + row;
    }
  }
  EXPECT_EQ(decoded.out, csv);

  // Through a container: every frame back, each with its own previous
  // sample 0 (frames written back to back are not one stream).
  const auto container = RunTool({"encode", "-w", std::to_string(kWidth), "-f", "bin"}, input);
  ASSERT_EQ(container.status, 0) << container.err;
  const auto from_container =
      RunTool({"decode", "-w", std::to_string(kWidth), "--input", "bin", "-f", "csv"}, container.out);
  EXPECT_EQ(from_container.status, 0) << from_container.err;
  EXPECT_EQ(from_container.out, container_csv);
}

TEST(RoundTrip, Width8) { RoundTrip<std::uint8_t>(8); }
TEST(RoundTrip, Width16) { RoundTrip<std::int16_t>(16); }
TEST(RoundTrip, Width32) { RoundTrip<std::int32_t>(32); }

}  // namespace
