// What the reentrant C library costs over the codec core it wraps, at widths
// 8, 16 and 32 on quiet and mixed series:
//   core          delta::Decode over the whole stream in one call;
//   frame         morvela_decode_frame over the same bytes;
//   stream/N      morvela_decode through one decoder, the stream handed over
//                 in N-byte reads as a program reading a file does (each read
//                 ends exhausted inside a code, whose bits the decoder keeps);
//   frames64      64-byte frames, each its own stream: morvela_decode_frame
//                 per frame, and morvela_decoder_reset + morvela_decode per
//                 frame (which ends exhausted and finds its resume point);
//   encode        morvela_encode_frame of the whole series, and the core's
//                 delta::EncodeFrame.
// Counters: samples/s. Data comes from the test-only writer with fixed seeds.
#include <benchmark/benchmark.h>

#include <morvela_codec.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "delta/encoder.h"
#include "delta/stream.h"
#include "delta_encoder.h"

namespace {

using delta::testing::MakeSeries;
using delta::testing::SeriesKind;

constexpr std::size_t kSamples = 1 << 21;

template <typename Sample>
struct Data {
  std::vector<Sample> series;
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> frame_starts;  // 64-byte frames over the series, frame after frame in `frames`
  std::vector<std::uint8_t> frames;
  std::size_t frame_samples = 0;
};

template <typename Sample>
const Data<Sample>& Get(SeriesKind kind) {
  static Data<Sample> cache[4];
  Data<Sample>& d = cache[static_cast<int>(kind)];
  if (!d.series.empty()) return d;
  constexpr int kWidth = 8 * sizeof(Sample);
  d.series = MakeSeries<Sample>(kind, kSamples, 11, kWidth);
  d.bytes.resize(delta::MaxEncodedSize(d.series.size(), kWidth));
  d.bytes.resize(delta::EncodeFrame(d.series.data(), d.series.size(), d.bytes.data(), d.bytes.size()).bytes);
  // 64-byte frames: as many samples as fit, each frame from Previous 0.
  std::size_t at = 0;
  while (at < d.series.size() && d.frames.size() < (1u << 20)) {
    std::size_t n = 1;
    std::uint8_t out[128];
    std::size_t len = 0;
    for (;;) {  // the longest run from `at` that encodes into 64 bytes
      const auto r = delta::EncodeFrame(d.series.data() + at, std::min(n * 2, d.series.size() - at), out, 64);
      if (r.status != delta::EncodeStatus::Ok || n * 2 > d.series.size() - at) break;
      n *= 2;
    }
    len = delta::EncodeFrame(d.series.data() + at, n, out, 64).bytes;
    d.frame_starts.push_back(d.frames.size());
    d.frames.insert(d.frames.end(), out, out + len);
    d.frame_samples += n;
    at += n;
  }
  d.frame_starts.push_back(d.frames.size());
  return d;
}

template <typename Sample>
void Core(benchmark::State& state, SeriesKind kind) {
  const auto& d = Get<Sample>(kind);
  std::vector<Sample> out(d.series.size());
  for (auto _ : state) {
    delta::DecoderState<Sample> st{true, static_cast<std::uint8_t>(8 * sizeof(Sample)), 0, 0};
    std::size_t n = out.size(), len = d.bytes.size();
    delta::Decode(st, out.data(), &n, d.bytes.data(), &len);
    benchmark::DoNotOptimize(out.data());
    if (n != d.series.size()) state.SkipWithError("core: wrong count");
  }
  state.counters["samples/s"] = benchmark::Counter(double(d.series.size()), benchmark::Counter::kIsIterationInvariantRate);
}

template <typename Sample>
void Frame(benchmark::State& state, SeriesKind kind) {
  const auto& d = Get<Sample>(kind);
  std::vector<Sample> out(d.series.size());
  for (auto _ : state) {
    std::size_t n = 0;
    morvela_decode_frame(8 * sizeof(Sample), d.bytes.data(), d.bytes.size(), out.data(), out.size(), &n, nullptr, 1);
    benchmark::DoNotOptimize(out.data());
    if (n != d.series.size()) state.SkipWithError("frame: wrong count");
  }
  state.counters["samples/s"] = benchmark::Counter(double(d.series.size()), benchmark::Counter::kIsIterationInvariantRate);
}

template <typename Sample>
void Stream(benchmark::State& state, SeriesKind kind) {
  const auto& d = Get<Sample>(kind);
  const std::size_t read = static_cast<std::size_t>(state.range(0));
  std::vector<Sample> out(morvela_decode_bound(read));
  morvela_decoder* dec = nullptr;
  morvela_decoder_create(8 * sizeof(Sample), &dec);
  for (auto _ : state) {
    morvela_decoder_reset(dec);
    std::size_t total = 0;
    for (std::size_t at = 0; at < d.bytes.size(); at += read) {
      std::size_t n = out.size(), len = std::min(read, d.bytes.size() - at);
      morvela_decode(dec, out.data(), &n, d.bytes.data() + at, &len, nullptr);
      benchmark::DoNotOptimize(out.data());
      total += n;
    }
    if (total != d.series.size()) state.SkipWithError("stream: wrong count");
  }
  morvela_decoder_free(dec);
  state.counters["samples/s"] = benchmark::Counter(double(d.series.size()), benchmark::Counter::kIsIterationInvariantRate);
}

template <typename Sample>
void Frames64(benchmark::State& state, SeriesKind kind, bool through_decoder) {
  const auto& d = Get<Sample>(kind);
  std::vector<Sample> out(4 * 64);
  morvela_decoder* dec = nullptr;
  morvela_decoder_create(8 * sizeof(Sample), &dec);
  for (auto _ : state) {
    std::size_t total = 0;
    for (std::size_t f = 0; f + 1 < d.frame_starts.size(); ++f) {
      const std::uint8_t* p = d.frames.data() + d.frame_starts[f];
      std::size_t len = d.frame_starts[f + 1] - d.frame_starts[f];
      std::size_t n = out.size();
      if (through_decoder) {
        morvela_decoder_reset(dec);
        morvela_decode(dec, out.data(), &n, p, &len, nullptr);
      } else {
        morvela_decode_frame(8 * sizeof(Sample), p, len, out.data(), out.size(), &n, nullptr, 1);
      }
      benchmark::DoNotOptimize(out.data());
      total += n;
    }
    if (total != d.frame_samples) state.SkipWithError("frames: wrong count");
  }
  morvela_decoder_free(dec);
  state.counters["samples/s"] = benchmark::Counter(double(d.frame_samples), benchmark::Counter::kIsIterationInvariantRate);
}

template <typename Sample>
void Encode(benchmark::State& state, SeriesKind kind, bool core) {
  const auto& d = Get<Sample>(kind);
  std::vector<std::uint8_t> out(d.bytes.size() + 16);
  for (auto _ : state) {
    std::size_t written = 0;
    if (core) {
      written = delta::EncodeFrame(d.series.data(), d.series.size(), out.data(), out.size()).bytes;
    } else {
      morvela_encode_frame(8 * sizeof(Sample), d.series.data(), d.series.size(), out.data(), out.size(), &written);
    }
    benchmark::DoNotOptimize(out.data());
    if (written != d.bytes.size()) state.SkipWithError("encode: wrong length");
  }
  state.counters["samples/s"] = benchmark::Counter(double(d.series.size()), benchmark::Counter::kIsIterationInvariantRate);
}

template <typename Sample>
void Register(const char* width) {
  for (SeriesKind kind : {SeriesKind::Quiet, SeriesKind::Mixed}) {
    const std::string series = kind == SeriesKind::Quiet ? "quiet" : "mixed";
    const std::string p = std::string(width) + "/" + series + "/";
    benchmark::RegisterBenchmark((p + "core").c_str(), Core<Sample>, kind);
    benchmark::RegisterBenchmark((p + "frame").c_str(), Frame<Sample>, kind);
    benchmark::RegisterBenchmark((p + "stream").c_str(), Stream<Sample>, kind)->Arg(4096)->Arg(65536)->Arg(1 << 20);
    benchmark::RegisterBenchmark((p + "frames64/frame").c_str(), Frames64<Sample>, kind, false);
    benchmark::RegisterBenchmark((p + "frames64/decoder").c_str(), Frames64<Sample>, kind, true);
    benchmark::RegisterBenchmark((p + "encode/core").c_str(), Encode<Sample>, kind, true);
    benchmark::RegisterBenchmark((p + "encode/library").c_str(), Encode<Sample>, kind, false);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register<std::uint8_t>("w8");
  Register<std::int16_t>("w16");
  Register<std::int32_t>("w32");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
