// Built with exceptions, unlike the rest of the library: starting a thread
// reports failure by throwing, which delta::DecodeThreaded catches to fall
// back to one thread. The functions are noexcept, so nothing leaves them.
#include "threaded_frame.h"

#include <thread>

#include "delta/threaded.h"

namespace morvela_codec_detail {
namespace {

unsigned ThreadCount(unsigned threads) {
  if (threads != 0) return threads;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

template <typename Sample>
bool Run(delta::DecoderState<Sample>& state, Sample* samples, std::size_t* count, const std::uint8_t* data,
         std::size_t* length, unsigned threads) noexcept {
  return delta::DecodeThreaded(state, samples, count, data, length, ThreadCount(threads));
}

}  // namespace

bool DecodeThreaded(delta::DecoderState<std::uint8_t>& state, std::uint8_t* samples, std::size_t* count,
                    const std::uint8_t* data, std::size_t* length, unsigned threads) noexcept {
  return Run(state, samples, count, data, length, threads);
}
bool DecodeThreaded(delta::DecoderState<std::int16_t>& state, std::int16_t* samples, std::size_t* count,
                    const std::uint8_t* data, std::size_t* length, unsigned threads) noexcept {
  return Run(state, samples, count, data, length, threads);
}
bool DecodeThreaded(delta::DecoderState<std::int32_t>& state, std::int32_t* samples, std::size_t* count,
                    const std::uint8_t* data, std::size_t* length, unsigned threads) noexcept {
  return Run(state, samples, count, data, length, threads);
}

}  // namespace morvela_codec_detail
