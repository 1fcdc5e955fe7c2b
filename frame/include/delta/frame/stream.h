// delta::frame::StreamDecoder: one frame (or one stream) whose bytes come in
// pieces cut anywhere, even inside a code. Every call reports the bytes it
// consumed: the caller's next piece always starts right after them, and no
// byte is ever passed twice. Finish, once the data has ended, classifies the
// end as DecodeFrame does for the whole frame in one piece.
#pragma once

#include <cstddef>
#include <cstdint>

#include "delta/chunked.h"
#include "delta/frame/outcome.h"

namespace delta::frame {

// How one StreamDecoder::Decode call ended.
//
// At the data's end, a call that filled the samples area may have left
// codes in the bytes it kept: call Decode again (with no data) until it
// returns NeedData, then Finish.
enum class Step : std::uint8_t {
  Full,     // the samples area was filled (or had no room); call again with data + consumed
  NeedData, // every byte was consumed and decoded: pass the next bytes, or Finish at the data's end
  Invalid,  // an invalid code: Finish reports it; nothing more is decoded
};

struct StepResult {
  Step step;
  std::size_t samples;   // written to samples[0 .. samples - 1]
  std::size_t consumed;  // bytes of this call's data taken; the next call starts at data + consumed
};

template <typename Sample>
class StreamDecoder {
 public:
  StreamDecoder() : StreamDecoder(8 * static_cast<int>(sizeof(Sample))) {}
  explicit StreamDecoder(int width) : chunk_(width) {}

  // Decodes up to `capacity` samples from the `size` bytes at `data`,
  // continuing the stream. Reads no byte past data[size - 1]. After Invalid,
  // every call returns Invalid, consuming and writing nothing.
  StepResult Decode(Sample* samples, std::size_t capacity, const std::uint8_t* data, std::size_t size) {
    if (chunk_.Failed()) return {Step::Invalid, 0, 0};
    if (capacity == 0) return {Step::Full, 0, 0};  // samples may be pending in carried bytes
    const ChunkResult r = chunk_.Decode(samples, capacity, data, size);
    samples_ += r.samples;
    switch (r.outcome) {
      case delta::Outcome::Completed:
        // Still inside carried bytes: none of the data was taken.
        if (chunk_.Carried() != 0) return {Step::Full, r.samples, 0};
        // The code of the last sample ended inside data[next]: keep that
        // byte, so the caller never passes it again.
        chunk_.KeepResumeByte(data[r.next]);
        return {Step::Full, r.samples, r.next + 1};
      case delta::Outcome::Exhausted: return {Step::NeedData, r.samples, size};
      case delta::Outcome::Invalid: break;
    }
    return {Step::Invalid, r.samples, r.next};
  }

  // The older calling convention of the same stream: a call that fills the
  // samples area leaves its resume byte (ChunkResult::next) for the caller
  // to pass again. Samples are counted as by Decode.
  ChunkResult DecodeRepassing(Sample* samples, std::size_t wanted, const std::uint8_t* data, std::size_t size) {
    const ChunkResult r = chunk_.Decode(samples, wanted, data, size);
    samples_ += r.samples;
    return r;
  }

  // The data has ended: how the frame ends (samples counted since the start
  // or the last Finish). Then starts a new frame.
  Result Finish() {
    Result result{};
    result.samples = static_cast<std::size_t>(samples_);
    result.bit = chunk_.Position();
    if (chunk_.Failed()) {
      result.outcome = Outcome::Invalid;
      result.bits_left = 0;  // the bytes after the bad code were never taken
    } else {
      result.bits_left = chunk_.CarriedBits();
      result.outcome = chunk_.EndsCleanly() ? Outcome::Ok : Outcome::Truncated;
    }
    Restart();
    return result;
  }

  // Starts a new frame: previous sample 0, nothing carried, position 0.
  void Restart() {
    chunk_.Restart();
    samples_ = 0;
  }

  // The stream bit at which the next code begins (after Invalid, the
  // invalid code's first bit).
  std::uint64_t Position() const { return chunk_.Position(); }
  std::uint64_t Samples() const { return samples_; }
  bool Failed() const { return chunk_.Failed(); }
  int Width() const { return chunk_.State().Width; }

 private:
  ChunkDecoder<Sample> chunk_;
  std::uint64_t samples_ = 0;
};

}  // namespace delta::frame
