// The native side of the WebAssembly comparison: decodes a stream file with
// the same core and the same calls as the module's binding (the stream
// decoder, up to 2^20 samples a call, then Finish), and prints the fastest of
// `repetitions` whole decodes as "samples seconds".
//
// Usage: native_decode FILE WIDTH REPETITIONS
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "delta/frame/stream.h"

namespace {

template <typename Sample>
std::size_t DecodeAll(const std::vector<std::uint8_t>& data, std::vector<Sample>& out, int width) {
  delta::frame::StreamDecoder<Sample> decoder(width);
  std::size_t pos = 0;
  for (;;) {
    const delta::frame::StepResult r = decoder.Decode(out.data(), out.size(), data.data() + pos, data.size() - pos);
    pos += r.consumed;
    if (r.step != delta::frame::Step::Full) break;
  }
  const delta::frame::Result end = decoder.Finish();
  if (end.outcome != delta::frame::Outcome::Ok) {
    std::fprintf(stderr, "native_decode: the stream did not end whole (%s)\n", delta::frame::OutcomeName(end.outcome));
    std::exit(1);
  }
  return end.samples;
}

template <typename Sample>
int Run(const std::vector<std::uint8_t>& data, int width, int repetitions) {
  std::vector<Sample> out(std::size_t{1} << 20);
  std::vector<double> seconds;
  std::size_t samples = 0;
  for (int i = 0; i < repetitions; ++i) {
    const auto start = std::chrono::steady_clock::now();
    samples = DecodeAll(data, out, width);
    const auto stop = std::chrono::steady_clock::now();
    seconds.push_back(std::chrono::duration<double>(stop - start).count());
  }
  std::printf("%zu %.9f\n", samples, *std::min_element(seconds.begin(), seconds.end()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: native_decode FILE WIDTH REPETITIONS\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "native_decode: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int width = std::atoi(argv[2]);
  const int repetitions = std::max(1, std::atoi(argv[3]));
  switch (width) {
    case 8: return Run<std::uint8_t>(data, width, repetitions);
    case 16: return Run<std::int16_t>(data, width, repetitions);
    case 32: return Run<std::int32_t>(data, width, repetitions);
    default: std::fprintf(stderr, "native_decode: width must be 8, 16 or 32\n"); return 2;
  }
}
