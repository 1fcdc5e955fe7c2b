// The baseline of the SQL benchmark (scripts/bench-sql.sh): the same frames
// decoded by the C library in a plain loop, as an application would, one
// morvela_frame_decode a frame on one thread.
//
//   sql_frames_loop FILE WIDTH [REPEATS]
//
// FILE holds the frames one after another, each preceded by its length as a
// 4-byte little-endian integer. Prints one line: frames, samples, their sum
// and the best time of REPEATS passes (default 5), in seconds.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "morvela_codec.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: sql_frames_loop FILE WIDTH [REPEATS]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const unsigned width = static_cast<unsigned>(std::atoi(argv[2]));
  const int repeats = argc > 3 ? std::atoi(argv[3]) : 5;
  struct Frame {
    const std::uint8_t* data;
    std::size_t length;
  };
  std::vector<Frame> frames;
  std::size_t longest = 0;
  for (std::size_t at = 0; at + 4 <= file.size();) {
    const std::size_t length = file[at] | file[at + 1] << 8 | file[at + 2] << 16 | std::size_t{file[at + 3]} << 24;
    if (at + 4 + length > file.size()) break;
    frames.push_back({file.data() + at + 4, length});
    longest = length > longest ? length : longest;
    at += 4 + length;
  }
  std::vector<std::int32_t> samples(morvela_decode_bound(longest) + 1);
  double best = 1e30;
  std::uint64_t count = 0;
  std::int64_t sum = 0;
  for (int r = 0; r < repeats; ++r) {
    count = 0;
    sum = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const Frame& f : frames) {
      morvela_frame_result result;
      morvela_frame_decode(width, f.data, f.length, samples.data(), samples.size(), 1, &result);
      count += result.samples;
      // The samples are used, as the SQL query's sum uses them.
      if (width == 16) {
        const auto* s = reinterpret_cast<const std::int16_t*>(samples.data());
        for (std::size_t i = 0; i < result.samples; ++i) sum += s[i];
      }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best = seconds < best ? seconds : best;
  }
  std::printf("%zu %llu %lld %.6f\n", frames.size(), static_cast<unsigned long long>(count),
              static_cast<long long>(sum), best);
  return 0;
}
