// Writes the inputs of the command-line tool's benchmark (scripts/bench-cli.sh):
//   cli_bench_data hex FRAMES OUT     FRAMES lines of hexadecimal 8-bit frames
//                                      (64 to 192 bytes, quiet, noisy and mixed series)
//   cli_bench_data quiet SAMPLES OUT  one long quiet 8-bit stream of SAMPLES samples
// Series come from the test-only writer with fixed seeds; the long stream is
// encoded block by block with the product encoder, so memory stays flat.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "delta/encoder.h"
#include "delta_encoder.h"

namespace {

using delta::testing::MakeSeries;
using delta::testing::SeriesKind;

int WriteHex(unsigned long long frames, std::FILE* out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const SeriesKind kinds[] = {SeriesKind::Quiet, SeriesKind::Noisy, SeriesKind::Mixed};
  std::vector<std::uint8_t> bytes(delta::MaxEncodedSize(1024, 8));
  std::string line;
  for (unsigned long long i = 0; i < frames; ++i) {
    // Samples enough for about 64 to 192 bytes of the series' kind.
    const SeriesKind kind = kinds[i % 3];
    const std::size_t n = (kind == SeriesKind::Quiet ? 180 : 80) + (i * 7919) % (kind == SeriesKind::Quiet ? 360 : 160);
    const auto series = MakeSeries<std::uint8_t>(kind, n, static_cast<std::uint32_t>(i), 8);
    const auto r = delta::EncodeFrame(series.data(), series.size(), bytes.data(), bytes.size());
    line.clear();
    for (std::size_t b = 0; b < r.bytes; ++b) {
      line.push_back(kDigits[bytes[b] >> 4]);
      line.push_back(kDigits[bytes[b] & 15]);
    }
    line.push_back('\n');
    if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) return 1;
  }
  return 0;
}

int WriteQuiet(unsigned long long samples, std::FILE* out) {
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  delta::TDeltaEncoder<std::uint8_t> encoder;
  encoder.Initialization(8);
  std::vector<std::uint8_t> bytes(delta::MaxEncodedSize(kBlock, 8) + 1);
  std::uint32_t seed = 1;
  while (samples != 0) {
    const std::size_t n = samples < kBlock ? static_cast<std::size_t>(samples) : kBlock;
    auto series = MakeSeries<std::uint8_t>(SeriesKind::Quiet, n, seed++, 8);
    // Each block goes on from the last sample of the one before.
    const std::uint8_t base = encoder.State.Previous;
    for (auto& s : series) s = static_cast<std::uint8_t>(s + base);
    const auto r = encoder.Encode(series.data(), n, bytes.data(), bytes.size());
    if (std::fwrite(bytes.data(), 1, r.bytes, out) != r.bytes) return 1;
    samples -= n;
  }
  const std::size_t last = encoder.Finish(bytes.data(), bytes.size());
  return std::fwrite(bytes.data(), 1, last, out) == last ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: cli_bench_data hex FRAMES OUT | quiet SAMPLES OUT\n");
    return 2;
  }
  const std::string kind = argv[1];
  const unsigned long long n = std::strtoull(argv[2], nullptr, 10);
  std::FILE* out = std::fopen(argv[3], "wb");
  if (out == nullptr) {
    std::perror(argv[3]);
    return 2;
  }
  const int status = kind == "hex" ? WriteHex(n, out) : kind == "quiet" ? WriteQuiet(n, out) : 2;
  if (std::fclose(out) != 0 || status != 0) {
    std::fprintf(stderr, "cli_bench_data: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
