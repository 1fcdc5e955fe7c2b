// One pass of the fast decoder over an encoded series, for instruction-level
// profiles (scripts/profile.sh runs it under callgrind and collects only
// inside delta::fast::DecodeBits, so the series' making is not counted).
// usage: delta_profile WIDTH quiet|noisy|mixed [SAMPLES]
// Prints the samples decoded and the encoded bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "delta/stream.h"
#include "delta_encoder.h"

namespace {

using delta::testing::SeriesKind;

template <typename Sample>
int Run(int width, SeriesKind kind, std::size_t n) {
  const auto series = delta::testing::MakeSeries<Sample>(kind, n, 2024, width);
  const delta::testing::Encoded enc = delta::testing::Encode(series, width);
  std::vector<Sample> out(n);
  delta::DecoderState<Sample> state{true, static_cast<std::uint8_t>(width), Sample{0}, 0};
  std::size_t count = n;
  std::size_t length = enc.bytes.size();
  if (!delta::Decode(state, out.data(), &count, enc.bytes.data(), &length) || count != n || out != series) {
    std::fprintf(stderr, "delta_profile: the decoded series differs from the encoded one\n");
    return 1;
  }
  std::printf("%zu samples %zu bytes\n", n, enc.bytes.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: delta_profile WIDTH quiet|noisy|mixed [SAMPLES]\n");
    return 2;
  }
  const int width = std::atoi(argv[1]);
  const std::string name = argv[2];
  const std::size_t n = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : std::size_t{1} << 20;
  SeriesKind kind;
  if (name == "quiet") kind = SeriesKind::Quiet;
  else if (name == "noisy") kind = SeriesKind::Noisy;
  else if (name == "mixed") kind = SeriesKind::Mixed;
  else {
    std::fprintf(stderr, "delta_profile: unknown series '%s'\n", name.c_str());
    return 2;
  }
  if (n == 0) {
    std::fprintf(stderr, "delta_profile: SAMPLES must be at least 1\n");
    return 2;
  }
  if (width == 8) return Run<std::uint8_t>(width, kind, n);
  if (width == 16) return Run<std::int16_t>(width, kind, n);
  if (width == 32) return Run<std::int32_t>(width, kind, n);
  std::fprintf(stderr, "delta_profile: WIDTH must be 8, 16 or 32\n");
  return 2;
}
