// What more independent cursors could give the fast decoder at most: the
// lookup loop alone, on K cursors that each decode their own K-th of one
// stream, with none of the work a real decoder adds to start them mid-stream
// and join them back (notes, stitching, rebasing).
//
// Each cursor refills once and takes four lookups per round, as the paired
// loop does, and writes its groups with the decoder's own RunAdder. A long
// code is only stepped over by the lookup's 12 bits, not decoded (the
// cursor then finds its way back to the code boundaries as a mid-stream
// start does): the rows measure the chain of lookups, not the long-code
// path, so they mean most for noisy series.
// The rows are samples per second of the whole stream, so K = 2 is the
// paired loop's ceiling and K = 3 or 4 what a third or fourth cursor could
// reach. With AVX2, a row of four cursors in one vector register (the
// windows and the entries fetched with gathers) shows what vector lookups
// across cursors could give.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "delta/fast_phases.h"
#include "delta_encoder.h"

#if defined(__AVX2__) || (defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)))
#include <immintrin.h>
#define CHAINS_AVX2_POSSIBLE 1
#endif

namespace {

using delta::fast::BitReader;
using delta::fast::EntryCount;
using delta::fast::Input;
using delta::fast::kLookup;
using delta::fast::kLookupMask;
using delta::fast::kLookupsPerRefill;
using delta::fast::RunAdder;
using delta::testing::MakeSeries;
using delta::testing::SeriesKind;

constexpr std::size_t kSamples = std::size_t{1} << 20;

struct Data {
  std::vector<std::uint8_t> bytes;
  std::size_t samples = 0;
};

template <typename Sample>
Data MakeData(SeriesKind kind, int width) {
  const auto series = MakeSeries<Sample>(kind, kSamples, 2024, width);
  Data d;
  d.bytes = delta::testing::Encode(series, width).bytes;
  d.samples = series.size();
  return d;
}

// K cursors, each over its own K-th of the bytes, a round each in turn.
// Returns the samples written.
template <typename Sample, int K>
std::size_t RunChains(const Data& d, std::vector<Sample>& out) {
  const std::size_t part = d.bytes.size() / K;
  std::array<Input, K> in{};
  std::array<BitReader, K> readers{
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<BitReader, K>{((in[I] = Input{d.bytes.data() + I * part, part}),
                                         BitReader(in[I], 0))...};
      }(std::make_index_sequence<K>{})};
  std::array<RunAdder<Sample>, K> runs{
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<RunAdder<Sample>, K>{(static_cast<void>(I), RunAdder<Sample>(Sample{0}))...};
      }(std::make_index_sequence<K>{})};
  const std::size_t stride = out.size() / K;
  std::array<Sample*, K> next{};
  for (int k = 0; k < K; ++k) next[k] = out.data() + k * stride;
  const std::size_t limit = stride - 64;
  for (;;) {
    bool open = true;
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k)
      open = open && readers[k].CanRefill(in[k]) &&
             static_cast<std::size_t>(next[k] - (out.data() + k * stride)) < limit;
    if (!open) break;
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k) readers[k].Refill();
#pragma GCC unroll 4
    for (int i = 0; i < kLookupsPerRefill; ++i) {
#pragma GCC unroll 8
      for (int k = 0; k < K; ++k) {
        const std::uint64_t e = kLookup[readers[k].Peek() & kLookupMask];
        if (EntryCount(e) == 0) {
          readers[k].Skip(delta::fast::kLookupBits);
          continue;
        }
        runs[k].Put(next[k], e);
        next[k] += EntryCount(e);
        readers[k].SkipEntry(e);
      }
    }
  }
  std::size_t written = 0;
  for (int k = 0; k < K; ++k) written += static_cast<std::size_t>(next[k] - (out.data() + k * stride));
  return written;
}

#ifdef CHAINS_AVX2_POSSIBLE
// Four cursors in the lanes of one register: bit positions, windows loaded
// by a gather at each cursor's byte and shifted to its bit, entries fetched
// by a second gather; the groups are written lane by lane. Long codes are
// skipped as above.
template <typename Sample>
__attribute__((target("avx2"))) std::size_t RunGathered(const Data& d, std::vector<Sample>& out) {
  constexpr int K = 4;
  const std::size_t part = d.bytes.size() / K;
  const long long* const base = reinterpret_cast<const long long*>(d.bytes.data());
  const long long* const table = reinterpret_cast<const long long*>(kLookup.data());
  __m256i pos = _mm256_set_epi64x(static_cast<long long>(3 * part * 8), static_cast<long long>(2 * part * 8),
                                  static_cast<long long>(part * 8), 0);
  const std::uint64_t end_bit = (part - 16) * 8;  // of each cursor's part, from its start
  const __m256i starts = pos;
  const __m256i low12 = _mm256_set1_epi64x(kLookupMask);
  const __m256i low6 = _mm256_set1_epi64x(63);
  const __m256i seven = _mm256_set1_epi64x(7);
  std::array<RunAdder<Sample>, K> runs{RunAdder<Sample>(0), RunAdder<Sample>(0), RunAdder<Sample>(0),
                                       RunAdder<Sample>(0)};
  const std::size_t stride = out.size() / K;
  std::array<Sample*, K> next{};
  for (int k = 0; k < K; ++k) next[k] = out.data() + k * stride;
  const std::size_t limit = stride - 64;
  alignas(32) std::uint64_t e[K];
  alignas(32) std::uint64_t done[K];
  for (;;) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(done), _mm256_sub_epi64(pos, starts));
    bool open = true;
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k)
      open = open && done[k] < end_bit && static_cast<std::size_t>(next[k] - (out.data() + k * stride)) < limit;
    if (!open) break;
#pragma GCC unroll 4
    for (int i = 0; i < kLookupsPerRefill; ++i) {
      const __m256i window = _mm256_srlv_epi64(
          _mm256_i64gather_epi64(base, _mm256_srli_epi64(pos, 3), 1), _mm256_and_si256(pos, seven));
      const __m256i entries = _mm256_i64gather_epi64(table, _mm256_and_si256(window, low12), 8);
      // A long code's entry has length 0: it is skipped by a whole lookup.
      const __m256i length = _mm256_and_si256(entries, low6);
      const __m256i is_long = _mm256_cmpeq_epi64(length, _mm256_setzero_si256());
      pos = _mm256_add_epi64(pos, _mm256_blendv_epi8(length, _mm256_set1_epi64x(12), is_long));
      _mm256_store_si256(reinterpret_cast<__m256i*>(e), entries);
#pragma GCC unroll 4
      for (int k = 0; k < K; ++k) {
        if (EntryCount(e[k]) == 0) continue;
        runs[k].Put(next[k], e[k]);
        next[k] += EntryCount(e[k]);
      }
    }
  }
  std::size_t written = 0;
  for (int k = 0; k < K; ++k) written += static_cast<std::size_t>(next[k] - (out.data() + k * stride));
  return written;
}
#endif

template <typename Sample>
void Register(const char* series, SeriesKind kind, int width) {
  const std::string prefix = "w" + std::to_string(width) + "/" + series + "/";
  auto run = [kind, width](auto chains) {
    return [kind, width, chains](benchmark::State& state) {
      const Data d = MakeData<Sample>(kind, width);
      std::vector<Sample> out(2 * d.samples + 4096);
      std::size_t written = 0;
      for (auto _ : state) {
        written = chains(d, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
      }
      state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * written));
    };
  };
  benchmark::RegisterBenchmark((prefix + "chains1").c_str(), run(RunChains<Sample, 1>));
  benchmark::RegisterBenchmark((prefix + "chains2").c_str(), run(RunChains<Sample, 2>));
  benchmark::RegisterBenchmark((prefix + "chains3").c_str(), run(RunChains<Sample, 3>));
  benchmark::RegisterBenchmark((prefix + "chains4").c_str(), run(RunChains<Sample, 4>));
#ifdef CHAINS_AVX2_POSSIBLE
  if (__builtin_cpu_supports("avx2"))
    benchmark::RegisterBenchmark((prefix + "gather4").c_str(), run(RunGathered<Sample>));
#endif
}

}  // namespace

int main(int argc, char** argv) {
  const std::pair<SeriesKind, const char*> kinds[] = {
      {SeriesKind::Quiet, "quiet"}, {SeriesKind::Noisy, "noisy"}, {SeriesKind::Mixed, "mixed"}};
  for (const auto& [kind, name] : kinds) {
    Register<std::int8_t>(name, kind, 8);
    Register<std::int16_t>(name, kind, 16);
    Register<std::int32_t>(name, kind, 32);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
