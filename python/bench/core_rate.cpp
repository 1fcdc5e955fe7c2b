// Times the codec core alone, for the Python package's benchmark to set the
// binding's rates beside: the same delta::Decode calls the extension makes,
// on the same bytes, into areas allocated once.
//
//   core_rate long WIDTH FILE REPEAT
//       decodes the whole stream in FILE; prints samples and the best time
//   core_rate frames WIDTH FILE SIZES REPEAT
//       FILE holds frames one after another, SIZES their lengths (one
//       decimal number a line); each frame is decoded whole, as its own
//       stream; prints the samples and the best time of all frames
//   core_rate pair WIDTH FILE SIZES REPEAT
//       the frames as above, decoded by one thread and then by two (each
//       its half, into its own area); prints the best wall-clock time of
//       each: what the machine gives a second thread of pure decoding at
//       the time of the measurement, beside which the binding's figures
//       with two threads are read
// Times are the CPU time of the decoding thread, best of REPEAT runs (pair:
// wall-clock time, one thread and two taking turns).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "delta/stream.h"

namespace {

std::vector<std::uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "core_rate: cannot read %s\n", path);
    std::exit(2);
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// CPU time of this thread: the machine may be shared, and the Python side
// measures the same way.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

template <typename Sample>
std::size_t DecodeWhole(const std::uint8_t* data, std::size_t size, Sample* out) {
  delta::DecoderState<Sample> state{true, static_cast<std::uint8_t>(8 * sizeof(Sample)), Sample{0}, 0};
  std::size_t count = size * 4;
  std::size_t length = size;
  if (!delta::Decode(state, out, &count, data, &length)) {
    std::fprintf(stderr, "core_rate: invalid code\n");
    std::exit(1);
  }
  return count;
}

template <typename Sample>
int Run(bool frames, const std::vector<std::uint8_t>& data, const std::vector<std::size_t>& sizes, int repeat) {
  std::size_t largest = data.size();
  if (frames) largest = sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end());
  std::vector<Sample> out(largest * 4 + 1);
  double best = 1e30;
  std::size_t samples = 0;
  for (int r = 0; r < repeat; ++r) {
    const double start = CpuSeconds();
    samples = 0;
    if (frames) {
      std::size_t at = 0;
      for (const std::size_t size : sizes) {
        samples += DecodeWhole<Sample>(data.data() + at, size, out.data());
        at += size;
      }
    } else {
      samples = DecodeWhole<Sample>(data.data(), data.size(), out.data());
    }
    const double seconds = CpuSeconds() - start;
    best = std::min(best, seconds);
  }
  std::printf("%zu %.9f\n", samples, best);
  return 0;
}

// Decodes frames [first, last) of the input into `out`; returns the samples.
template <typename Sample>
std::size_t DecodeFrames(const std::vector<std::uint8_t>& data, const std::vector<std::size_t>& sizes,
                         const std::vector<std::size_t>& starts, std::size_t first, std::size_t last,
                         Sample* out) {
  std::size_t samples = 0;
  for (std::size_t i = first; i < last; ++i) samples += DecodeWhole<Sample>(data.data() + starts[i], sizes[i], out);
  return samples;
}

template <typename Sample>
int Pair(const std::vector<std::uint8_t>& data, const std::vector<std::size_t>& sizes, int repeat) {
  std::vector<std::size_t> starts(sizes.size());
  for (std::size_t i = 1; i < sizes.size(); ++i) starts[i] = starts[i - 1] + sizes[i - 1];
  const std::size_t largest = sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end());
  std::vector<Sample> a(largest * 4 + 1), b(largest * 4 + 1);
  const std::size_t n = sizes.size();
  const auto wall = [](auto&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  double one = 1e30, two = 1e30;
  std::size_t sink = 0;
  for (int r = 0; r < repeat; ++r) {
    one = std::min(one, wall([&] { sink += DecodeFrames<Sample>(data, sizes, starts, 0, n, a.data()); }));
    two = std::min(two, wall([&] {
                     std::size_t other = 0;
                     std::thread helper([&] { other = DecodeFrames<Sample>(data, sizes, starts, n / 2, n, b.data()); });
                     sink += DecodeFrames<Sample>(data, sizes, starts, 0, n / 2, a.data());
                     helper.join();
                     sink += other;
                   }));
  }
  std::printf("%.9f %.9f %zu\n", one, two, sink);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: core_rate long WIDTH FILE REPEAT | core_rate frames|pair WIDTH FILE SIZES REPEAT\n");
    return 2;
  }
  const std::string mode = argv[1];
  const bool pair = mode == "pair";
  const bool frames = mode == "frames" || pair;
  if (!frames && mode != "long") return 2;
  if (frames && argc < 6) return 2;
  const int width = std::atoi(argv[2]);
  const auto data = ReadFile(argv[3]);
  std::vector<std::size_t> sizes;
  if (frames) {
    std::ifstream in(argv[4]);
    for (std::size_t n; in >> n;) sizes.push_back(n);
  }
  const int repeat = std::atoi(argv[frames ? 5 : 4]);
  if (pair) {
    switch (width) {
      case 8: return Pair<std::uint8_t>(data, sizes, repeat);
      case 16: return Pair<std::int16_t>(data, sizes, repeat);
      case 32: return Pair<std::int32_t>(data, sizes, repeat);
      default: std::fprintf(stderr, "core_rate: width must be 8, 16 or 32\n"); return 2;
    }
  }
  switch (width) {
    case 8: return Run<std::uint8_t>(frames, data, sizes, repeat);
    case 16: return Run<std::int16_t>(frames, data, sizes, repeat);
    case 32: return Run<std::int32_t>(frames, data, sizes, repeat);
    default: std::fprintf(stderr, "core_rate: width must be 8, 16 or 32\n"); return 2;
  }
}
