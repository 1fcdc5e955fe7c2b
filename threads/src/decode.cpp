// The threaded entries for the three sample types. Compiled with exceptions
// (chunked_stream.h catches those of thread starts and allocations); every
// function is noexcept.
#include "delta/threads/decode.h"

#include "chunked_stream.h"
#include "delta/frame/outcome.h"
#include "delta/stream.h"

namespace delta::threads {
namespace {

// Continues a stream from where the state stands and returns what fast::Report makes of the run.
// count and length are read on entry and handed to Report as pointers afterwards, so both must
// point to valid values even for an empty request.
template <typename Sample>
bool Stream(DecoderState<Sample>& state, Sample* samples, std::size_t* count, const std::uint8_t* data,
            std::size_t* length, unsigned threads, std::size_t chunk_bytes) noexcept {
  if (*count == 0) return true;  // completed at once, as delta::Decode: nothing read, length kept
  const std::size_t size = *length;
  // Decoding resumes at state.BitPos with state.Previous as the preceding sample. ThreadCount
  // turns a request of 0 into the number of usable cores and caps any request at kMaxThreads.
  const fast::Result<Sample> r = detail::DecodeBits(state.Width, state.Previous, state.BitPos, samples, *count, data,
                                                    size, ThreadCount(threads), chunk_bytes);
  // Report gets the input size as it was on entry, next to the length pointer.
  return fast::Report(state, r, count, length, size);
}

// Decodes one self-contained frame, so no DecoderState is involved: the outcome goes back only in
// the returned Result.
template <typename Sample>
frame::Result Frame(const std::uint8_t* data, std::size_t size, Sample* samples, std::size_t capacity,
                    unsigned threads, std::size_t chunk_bytes, int width) noexcept {
  // No sample to keep: nothing is decoded, the frame is only classified.
  if (capacity == 0) return frame::DecodeFrame(data, size, samples, 0, width);
  // A frame starts at bit 0 with a preceding sample of 0, and the capacity serves as the number of
  // samples asked for.
  const fast::Result<Sample> r =
      detail::DecodeBits(width, Sample{0}, 0, samples, capacity, data, size, ThreadCount(threads), chunk_bytes);
  // Classify takes a delta::Outcome, so the stop reason is translated first; every stop other than
  // Completed and Exhausted counts as Invalid.
  const delta::Outcome stopped = r.stop == fast::Stop::Completed   ? delta::Outcome::Completed
                                 : r.stop == fast::Stop::Exhausted ? delta::Outcome::Exhausted
                                                                   : delta::Outcome::Invalid;
  // The next code begins where the last sample's code ended (bit 0 when none was decoded).
  return frame::Classify(data, size, stopped, r.produced, r.produced != 0 ? r.end_bit : 0);
}

}  // namespace

// The three overloads differ only in the sample type, which selects the instance of the file-local
// template.
bool DecodeThreaded(DecoderState<std::uint8_t>& state, std::uint8_t* samples, std::size_t* count,
                    const std::uint8_t* data, std::size_t* length, unsigned threads,
                    std::size_t chunk_bytes) noexcept {
  return Stream(state, samples, count, data, length, threads, chunk_bytes);
}
bool DecodeThreaded(DecoderState<std::int16_t>& state, std::int16_t* samples, std::size_t* count,
                    const std::uint8_t* data, std::size_t* length, unsigned threads,
                    std::size_t chunk_bytes) noexcept {
  return Stream(state, samples, count, data, length, threads, chunk_bytes);
}
bool DecodeThreaded(DecoderState<std::int32_t>& state, std::int32_t* samples, std::size_t* count,
                    const std::uint8_t* data, std::size_t* length, unsigned threads,
                    std::size_t chunk_bytes) noexcept {
  return Stream(state, samples, count, data, length, threads, chunk_bytes);
}

// The samples pointer selects the overload, while width travels separately and is passed on
// unchanged.
frame::Result DecodeFrame(const std::uint8_t* data, std::size_t size, std::uint8_t* samples, std::size_t capacity,
                          unsigned threads, std::size_t chunk_bytes, int width) noexcept {
  return Frame(data, size, samples, capacity, threads, chunk_bytes, width);
}
frame::Result DecodeFrame(const std::uint8_t* data, std::size_t size, std::int16_t* samples, std::size_t capacity,
                          unsigned threads, std::size_t chunk_bytes, int width) noexcept {
  return Frame(data, size, samples, capacity, threads, chunk_bytes, width);
}
frame::Result DecodeFrame(const std::uint8_t* data, std::size_t size, std::int32_t* samples, std::size_t capacity,
                          unsigned threads, std::size_t chunk_bytes, int width) noexcept {
  return Frame(data, size, samples, capacity, threads, chunk_bytes, width);
}

}  // namespace delta::threads
