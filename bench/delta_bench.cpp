// Decoding speed at widths 8, 16 and 32 on quiet, noisy and mixed series,
// in four shapes:
//   long      calls of up to 65535 samples (delta::UnZip), continuing the stream;
//   frame64, frame192  short frames, each its own stream, decoded until the
//             data runs out, as the two programs do;
//   stream    one delta::threads::DecodeThreaded call over a stream of 4 Mi samples,
//             on one thread (the fast column) and on two (threads2); and the
//             machine's ceiling for two threads (ceiling2): two one-thread
//             decodes of the whole stream at once, each into its own array,
//             counted as twice the samples.
// Each case is measured beside the straightforward decoder (bit by bit, in
// calls of up to 65535 samples) and a plain running-sum loop adding the same
// steps, the ceiling. Counters: samples/s (samples decoded) and bytes/s
// (encoded input bytes). Data comes from the test-only writer with fixed seeds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "delta/straightforward.h"
#include "delta/stream.h"
#include "delta/threads/decode.h"
#include "delta_encoder.h"

namespace {

using delta::testing::Encode;
using delta::testing::Encoded;
using delta::testing::MakeSeries;
using delta::testing::SeriesKind;

constexpr std::size_t kLongSamples = 4 * 65535;
constexpr std::size_t kStreamSamples = std::size_t{1} << 22;
constexpr std::size_t kFrames = 256;

// One call of a long stream: where its data starts and how much is passed.
struct Call {
  std::size_t offset;
  std::uint16_t length;
  std::uint16_t wanted;
};

template <typename Sample>
struct Case {
  std::vector<std::uint8_t> bytes;  // long: the whole stream; frames: frame after frame
  std::vector<Call> calls;          // long: the planned calls; frames: one per frame
  std::vector<Sample> steps;        // the same samples as differences, for the running sum
  std::vector<std::size_t> frame_starts;  // frames: first step of each frame in `steps`
  std::size_t samples = 0;
};

template <typename Sample>
std::vector<Sample> StepsOf(const std::vector<Sample>& series, std::size_t n) {
  using U = std::make_unsigned_t<Sample>;
  std::vector<Sample> steps(n);
  U prev = 0;
  for (std::size_t i = 0; i < n; ++i) {
    steps[i] = static_cast<Sample>(static_cast<U>(static_cast<U>(series[i]) - prev));
    prev = static_cast<U>(series[i]);
  }
  return steps;
}

// Calls of at most 65535 samples from at most 65535 bytes, each ending
// completed, the next starting at the byte where the previous one stopped.
template <typename Sample>
Case<Sample> LongCase(SeriesKind kind, int width, std::size_t samples) {
  const auto series = MakeSeries<Sample>(kind, samples, 2024, width);
  const Encoded enc = Encode(series, width);
  Case<Sample> c;
  c.bytes = enc.bytes;
  c.steps = StepsOf(series, series.size());
  c.samples = series.size();
  std::size_t first = 0;  // first sample of the next call
  std::size_t offset = 0;
  while (first < series.size()) {
    const std::size_t limit_bit = (offset + 65535) * 8;
    const auto end = std::upper_bound(enc.code_end.begin() + static_cast<std::ptrdiff_t>(first), enc.code_end.end(), limit_bit);
    const std::size_t n = std::min<std::size_t>(65535, static_cast<std::size_t>(end - enc.code_end.begin()) - first);
    const std::size_t length = std::min<std::size_t>(65535, enc.bytes.size() - offset);
    c.calls.push_back({offset, static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(n)});
    first += n;
    offset = (enc.code_end[first - 1] - 1) / 8;
  }
  return c;
}

// Frames of `frame_bytes` bytes, each the start of its own stream, holding
// as many whole codes as fit; decoded with room for every code the bytes can hold.
template <typename Sample>
Case<Sample> FrameCase(SeriesKind kind, int width, std::size_t frame_bytes) {
  Case<Sample> c;
  for (std::size_t f = 0; f < kFrames; ++f) {
    const auto series = MakeSeries<Sample>(kind, 2048, static_cast<std::uint32_t>(1000 + f), width);
    const Encoded enc = Encode(series, width);
    const std::size_t whole = static_cast<std::size_t>(
        std::upper_bound(enc.code_end.begin(), enc.code_end.end(), frame_bytes * 8) - enc.code_end.begin());
    c.calls.push_back({c.bytes.size(), static_cast<std::uint16_t>(frame_bytes), static_cast<std::uint16_t>(4 * frame_bytes)});
    c.bytes.insert(c.bytes.end(), enc.bytes.begin(), enc.bytes.begin() + static_cast<std::ptrdiff_t>(frame_bytes));
    c.frame_starts.push_back(c.steps.size());
    const auto steps = StepsOf(series, whole);
    c.steps.insert(c.steps.end(), steps.begin(), steps.end());
    c.samples += whole;
  }
  c.frame_starts.push_back(c.steps.size());
  return c;
}

enum class Decoder { Fast, Straightforward, RunningSum, Threads2, Ceiling2 };
enum class Shape { Long, Frames, Stream };

template <typename Sample>
void SetCounters(benchmark::State& state, const Case<Sample>& c) {
  state.counters["samples/s"] = benchmark::Counter(static_cast<double>(c.samples), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bytes/s"] = benchmark::Counter(static_cast<double>(c.bytes.size()), benchmark::Counter::kIsIterationInvariantRate);
}

template <typename Sample>
void RunningSum(const Sample* steps, Sample* out, std::size_t n) {
  using U = std::make_unsigned_t<Sample>;
  U prev = 0;
  for (std::size_t i = 0; i < n; ++i) {
    prev = static_cast<U>(prev + static_cast<U>(steps[i]));
    out[i] = static_cast<Sample>(prev);
  }
}

// Runs every call of a case once; returns the samples decoded (for checking).
template <typename Sample, Decoder kDecoder>
std::size_t DecodeCase(const Case<Sample>& c, int width, Shape shape, Sample* out) {
  delta::DecoderState<Sample> st{true, static_cast<std::uint8_t>(width), Sample{0}, 0};
  if (shape == Shape::Stream && kDecoder != Decoder::Straightforward) {
    std::size_t count = c.samples;
    std::size_t length = c.bytes.size();
    delta::threads::DecodeThreaded(st, out, &count, c.bytes.data(), &length, kDecoder == Decoder::Threads2 ? 2 : 1);
    return count;
  }
  std::size_t total = 0;
  for (const Call& call : c.calls) {
    if (shape == Shape::Frames) st = {true, static_cast<std::uint8_t>(width), Sample{0}, 0};
    std::uint16_t count = call.wanted;
    std::uint16_t length = call.length;
    if constexpr (kDecoder == Decoder::Straightforward)
      delta::UnZipStraightforward(st, out + total, &count, c.bytes.data() + call.offset, &length);
    else
      delta::UnZip(st, out + total, &count, c.bytes.data() + call.offset, &length);
    total += count;
  }
  return total;
}

template <typename Sample, Decoder kDecoder>
void Bench(benchmark::State& state, SeriesKind kind, Shape shape, std::size_t frame_bytes) {
  constexpr int kWidth = static_cast<int>(sizeof(Sample) * 8);
  const bool frames = shape == Shape::Frames;
  const Case<Sample> c = frames                   ? FrameCase<Sample>(kind, kWidth, frame_bytes)
                         : shape == Shape::Stream ? LongCase<Sample>(kind, kWidth, kStreamSamples)
                                                  : LongCase<Sample>(kind, kWidth, kLongSamples);
  std::vector<Sample> out(c.samples + 4 * 192);
  std::vector<Sample> expected(c.samples);
  for (std::size_t f = 0; f + 1 < std::max<std::size_t>(c.frame_starts.size(), 2); ++f) {
    const std::size_t from = frames ? c.frame_starts[f] : 0;
    const std::size_t to = frames ? c.frame_starts[f + 1] : c.samples;
    RunningSum(c.steps.data() + from, expected.data() + from, to - from);
  }
  if constexpr (kDecoder == Decoder::Ceiling2) {
    // Two independent one-thread decodes at once: what two threads can give
    // on this machine at best (shared caches, memory and clock included).
    std::vector<Sample> out2(out.size());
    for (auto _ : state) {
      std::size_t second = 0;
      std::thread other([&] { second = DecodeCase<Sample, Decoder::Fast>(c, kWidth, shape, out2.data()); });
      const std::size_t first = DecodeCase<Sample, Decoder::Fast>(c, kWidth, shape, out.data());
      other.join();
      benchmark::DoNotOptimize(first + second);
      benchmark::ClobberMemory();
    }
    state.counters["samples/s"] =
        benchmark::Counter(2.0 * static_cast<double>(c.samples), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes/s"] =
        benchmark::Counter(2.0 * static_cast<double>(c.bytes.size()), benchmark::Counter::kIsIterationInvariantRate);
    return;
  }
  if constexpr (kDecoder != Decoder::RunningSum) {
    const std::size_t n = DecodeCase<Sample, kDecoder>(c, kWidth, shape, out.data());
    if (n != c.samples || !std::equal(expected.begin(), expected.end(), out.begin())) {
      state.SkipWithError("decoded samples differ from the series");
      return;
    }
  }
  for (auto _ : state) {
    if constexpr (kDecoder == Decoder::RunningSum) {
      for (std::size_t f = 0; f + 1 < std::max<std::size_t>(c.frame_starts.size(), 2); ++f) {
        const std::size_t from = frames ? c.frame_starts[f] : 0;
        const std::size_t to = frames ? c.frame_starts[f + 1] : c.samples;
        RunningSum(c.steps.data() + from, out.data() + from, to - from);
      }
    } else {
      benchmark::DoNotOptimize(DecodeCase<Sample, kDecoder>(c, kWidth, shape, out.data()));
    }
    benchmark::ClobberMemory();
  }
  SetCounters(state, c);
}

template <typename Sample>
void RegisterWidth() {
  constexpr int kWidth = static_cast<int>(sizeof(Sample) * 8);
  const std::pair<SeriesKind, const char*> kinds[] = {
      {SeriesKind::Quiet, "quiet"}, {SeriesKind::Noisy, "noisy"}, {SeriesKind::Mixed, "mixed"}};
  struct ShapeCase {
    Shape shape;
    std::size_t frame_bytes;
    const char* name;
  };
  const ShapeCase shapes[] = {
      {Shape::Long, 0, "long"}, {Shape::Frames, 64, "frame64"}, {Shape::Frames, 192, "frame192"}, {Shape::Stream, 0, "stream"}};
  for (const auto& [kind, kind_name] : kinds) {
    for (const ShapeCase& sc : shapes) {
      const std::string base = "w" + std::to_string(kWidth) + "/" + kind_name + "/" + sc.name + "/";
      const SeriesKind k = kind;
      const Shape shape = sc.shape;
      const std::size_t fb = sc.frame_bytes;
      // The stream rows compare one thread with two: wall-clock time there
      // (CPU time would count the calling thread alone).
      const auto timed = [shape](benchmark::internal::Benchmark* b) {
        if (shape == Shape::Stream) b->UseRealTime();
      };
      timed(benchmark::RegisterBenchmark((base + "fast").c_str(), [k, shape, fb](benchmark::State& s) {
        Bench<Sample, Decoder::Fast>(s, k, shape, fb);
      }));
      timed(benchmark::RegisterBenchmark((base + "straightforward").c_str(), [k, shape, fb](benchmark::State& s) {
        Bench<Sample, Decoder::Straightforward>(s, k, shape, fb);
      }));
      timed(benchmark::RegisterBenchmark((base + "running_sum").c_str(), [k, shape, fb](benchmark::State& s) {
        Bench<Sample, Decoder::RunningSum>(s, k, shape, fb);
      }));
      if (shape == Shape::Stream) {
        timed(benchmark::RegisterBenchmark((base + "threads2").c_str(), [k, shape, fb](benchmark::State& s) {
          Bench<Sample, Decoder::Threads2>(s, k, shape, fb);
        }));
        timed(benchmark::RegisterBenchmark((base + "ceiling2").c_str(), [k, shape, fb](benchmark::State& s) {
          Bench<Sample, Decoder::Ceiling2>(s, k, shape, fb);
        }));
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterWidth<std::uint8_t>();
  RegisterWidth<std::int16_t>();
  RegisterWidth<std::int32_t>();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
