// Decoding through the Morvela library as a host sees it: the library loaded
// at run time, its three functions resolved by name, every call through a
// function pointer.
//   frames   64-byte frames of quiet series, each its own stream:
//            bFMorvelaInitialization, then one bFMorvelaUnZip asking for
//            exactly the samples the frame holds (184 at 8 bits; ends
//            completed);
//   open     the same frames, each call asking for up to 65535 samples, as
//            a program that decodes until the data runs out (ends exhausted);
//   long     one stream in calls of up to 65535 samples, each continuing
//            where the last one stopped.
// The per-call cost shows as the gap between the two rates.
//
// Usage: morvela_library_bench [LIBRARY ...] [--benchmark_...]
// Every library named is measured (two builds compare in one run); with none,
// the library built beside this program. Counter: samples/s.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <Morvela.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "delta_encoder.h"

namespace {

using delta::testing::Encode;
using delta::testing::MakeSeries;
using delta::testing::SeriesKind;

struct Library {
  std::string label;
  MorvelaInitializationFn init;
  MorvelaUnZipFn unzip;
};

bool Load(const char* path, Library& lib) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "morvela_library_bench: %s\n", dlerror());
    return false;
  }
  lib.init = reinterpret_cast<MorvelaInitializationFn>(dlsym(handle, "bFMorvelaInitialization"));
  lib.unzip = reinterpret_cast<MorvelaUnZipFn>(dlsym(handle, "bFMorvelaUnZip"));
  if (lib.init == nullptr || lib.unzip == nullptr) {
    std::fprintf(stderr, "morvela_library_bench: %s lacks the Morvela functions\n", path);
    return false;
  }
  return true;
}

template <typename Sample>
struct Frames {
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> starts;         // frame f is bytes[starts[f] .. starts[f + 1])
  std::vector<std::uint16_t> counts;       // its samples
  std::size_t samples = 0;
};

// 256 frames of at most 64 bytes, each the whole codes that fit.
template <typename Sample>
Frames<Sample> MakeFrames(int width) {
  Frames<Sample> f;
  for (std::uint32_t seed = 0; seed < 256; ++seed) {
    const auto series = MakeSeries<Sample>(SeriesKind::Quiet, 1024, 1000 + seed, width);
    const auto enc = Encode(series, width);
    const auto end = std::upper_bound(enc.code_end.begin(), enc.code_end.end(), std::size_t{64 * 8});
    const auto n = static_cast<std::size_t>(end - enc.code_end.begin());
    const std::size_t frame_bytes = (enc.code_end[n - 1] + 7) / 8;
    f.starts.push_back(f.bytes.size());
    f.bytes.insert(f.bytes.end(), enc.bytes.begin(), enc.bytes.begin() + static_cast<std::ptrdiff_t>(frame_bytes));
    f.counts.push_back(static_cast<std::uint16_t>(n));
    f.samples += n;
  }
  f.starts.push_back(f.bytes.size());
  return f;
}

template <typename Sample>
void FramesBench(benchmark::State& state, const Library& lib, int width, bool open) {
  const Frames<Sample> f = MakeFrames<Sample>(width);
  std::vector<Sample> out(65535);
  for (auto _ : state) {
    for (std::size_t i = 0; i + 1 < f.starts.size(); ++i) {
      lib.init(static_cast<std::uint8_t>(width));
      std::uint16_t count = open ? 65535 : f.counts[i];
      auto length = static_cast<std::uint16_t>(f.starts[i + 1] - f.starts[i]);
      if (lib.unzip(out.data(), &count, f.bytes.data() + f.starts[i], &length) != 1 || count < f.counts[i]) {
        state.SkipWithError("a frame did not decode whole");
        return;
      }
      benchmark::DoNotOptimize(out.data());
    }
    benchmark::ClobberMemory();
  }
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(f.samples), benchmark::Counter::kIsIterationInvariantRate);
}

template <typename Sample>
void LongBench(benchmark::State& state, const Library& lib, int width) {
  const auto series = MakeSeries<Sample>(SeriesKind::Quiet, 4 * 65535, 2024, width);
  const auto enc = Encode(series, width);
  std::vector<Sample> out(series.size());
  for (auto _ : state) {
    lib.init(static_cast<std::uint8_t>(width));
    std::size_t done = 0;
    std::size_t offset = 0;
    while (done < series.size()) {
      auto count = static_cast<std::uint16_t>(std::min<std::size_t>(65535, series.size() - done));
      const auto length = static_cast<std::uint16_t>(std::min<std::size_t>(65535, enc.bytes.size() - offset));
      std::uint16_t left = length;
      if (lib.unzip(out.data() + done, &count, enc.bytes.data() + offset, &left) != 1 || left == 0) {
        state.SkipWithError("a long call did not complete");
        return;
      }
      done += count;
      offset += length - left;  // the next call starts at the resume byte
    }
    benchmark::ClobberMemory();
  }
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(series.size()), benchmark::Counter::kIsIterationInvariantRate);
}

template <typename Sample>
void Register(const Library& lib) {
  const int width = static_cast<int>(sizeof(Sample) * 8);
  const std::string base = lib.label + "/w" + std::to_string(width) + "/quiet/";
  benchmark::RegisterBenchmark((base + "frames").c_str(),
                               [lib, width](benchmark::State& s) { FramesBench<Sample>(s, lib, width, false); });
  benchmark::RegisterBenchmark((base + "open").c_str(),
                               [lib, width](benchmark::State& s) { FramesBench<Sample>(s, lib, width, true); });
  benchmark::RegisterBenchmark((base + "long").c_str(),
                               [lib, width](benchmark::State& s) { LongBench<Sample>(s, lib, width); });
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> paths;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]).rfind("--", 0) == 0)
      argv[kept++] = argv[i];
    else
      paths.emplace_back(argv[i]);
  }
  argc = kept;
  if (paths.empty()) paths.emplace_back(MORVELA_LIBRARY_BESIDE);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    Library lib{"lib" + std::to_string(i + 1), nullptr, nullptr};
    if (!Load(paths[i].c_str(), lib)) return 1;
    std::fprintf(stderr, "%s: %s\n", lib.label.c_str(), paths[i].c_str());
    Register<std::uint8_t>(lib);
    Register<std::int16_t>(lib);
    Register<std::int32_t>(lib);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
