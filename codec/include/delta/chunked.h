// delta::ChunkDecoder: one stream decoded from chunks cut anywhere, even
// inside a code. When a chunk ends inside a code, the bytes of that code
// (at most kCarryBytes) are carried into the next call, so every chunk is
// passed once and the samples are those of one call over the whole stream.
// A call that completes tells where the caller's next chunk must start.
//
// No allocation, no exception, no platform call.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "delta/decoder_state.h"
#include "delta/delta_code.h"
#include "delta/stream.h"

namespace delta {

// The most bytes carried after a chunk ends inside a code: fewer than
// kMaxCodeLength bits of the code, after up to 8 bits of its first byte that
// went to the code before (BitPos 8).
inline constexpr std::size_t kCarryBytes = (kMaxCodeLength - 1 + 8) / 8;  // 5

// How one ChunkDecoder::Decode call ended. `next` is an index in the call's
// data: Completed, the byte from which the caller's next chunk starts (the
// resume byte, passed again even when used up; 0 when nothing was wanted);
// Exhausted, the data's size (all of it taken); Invalid, the resume byte (0
// when it was a carried byte).
struct ChunkResult {
  Outcome outcome;
  std::size_t samples;  // written to samples[0 .. samples - 1]
  std::size_t next;
};

template <typename Sample>
class ChunkDecoder {
 public:
  // A decoder of `width`-bit samples (8..32; by default the sample type's)
  // at the start of a stream.
  ChunkDecoder() : ChunkDecoder(8 * static_cast<int>(sizeof(Sample))) {}
  explicit ChunkDecoder(int width) : state_{true, static_cast<std::uint8_t>(width), Sample{0}, 0} {}

  // Starts a new stream: Previous 0, nothing carried, position 0.
  void Restart() { *this = ChunkDecoder(state_.Width); }

  // Decodes up to `wanted` samples from the carried bytes followed by the
  // `size` bytes at `data`. Reads no byte past data[size - 1], writes no
  // sample past the count returned. After Invalid the stream stops: every
  // call returns Invalid with nothing read until Restart.
  ChunkResult Decode(Sample* samples, std::size_t wanted, const std::uint8_t* data, std::size_t size) {
    if (failed_) return {Outcome::Invalid, 0, 0};
    if (wanted == 0) return {Outcome::Completed, 0, 0};
    if (carried_ == 0) return Settle(DecodeResumable(state_, samples, wanted, data, size), 0, data, size, 0, 0);
    // The carried bytes and enough of the data's first bytes to decide any
    // code that begins in them (kCarryBytes * 8 >= kMaxCodeLength).
    std::uint8_t joined[2 * kCarryBytes];
    const std::size_t lead = carried_;
    const std::size_t more = std::min(size, kCarryBytes);
    std::memcpy(joined, carry_, lead);
    if (more != 0) std::memcpy(joined + lead, data, more);
    const DecodeResult r = DecodeResumable(state_, samples, wanted, joined, lead + more);
    if (r.outcome != Outcome::Exhausted || more == size) return Settle(r, 0, joined, lead + more, lead, 0);
    // The unfinished code begins in the data: go on there.
    assert(r.resume >= lead);
    const std::size_t from = r.resume - lead;
    base_ += r.resume;
    carried_ = 0;
    const DecodeResult rest = DecodeResumable(state_, samples + r.samples, wanted - r.samples, data + from, size - from);
    return Settle(rest, r.samples, data + from, size - from, 0, from);
  }

  // The stream bit at which the next code begins, counted from the
  // stream's first bit (after Invalid, the invalid code's).
  std::uint64_t Position() const { return base_ * 8 + state_.BitPos; }
  bool Failed() const { return failed_; }
  // True when at most the zero padding of a stream's last byte is carried
  // (fewer than 8 bits, all 0): with nothing more to come, the stream ends
  // cleanly here rather than inside a code.
  bool EndsCleanly() const {
    const std::size_t bits = carried_ == 0 ? 0 : carried_ * 8 - state_.BitPos;
    return bits < 8 && (bits == 0 || (carry_[carried_ - 1] >> (8 - bits)) == 0);
  }
  // The bits carried after the last complete code: those of a code that the
  // data ended inside, or the zero padding of a stream's last byte.
  std::uint64_t CarriedBits() const { return carried_ == 0 ? 0 : std::uint64_t{carried_} * 8 - state_.BitPos; }
  // Bytes carried into the next call.
  std::size_t Carried() const { return carried_; }
  const DecoderState<Sample>& State() const { return state_; }

  // After a call that returned Completed with `next` < size: keeps the
  // resume byte data[next] as a carried byte, so that the caller's next
  // chunk starts after it (data + next + 1) instead of passing it again.
  void KeepResumeByte(std::uint8_t byte) {
    assert(carried_ == 0 && !failed_);
    carry_[0] = byte;
    carried_ = 1;
  }

 private:
  // Ends a call at `r`, the outcome of decoding bytes[0 .. n - 1], after
  // `before` samples of an earlier pass. bytes[0] is the stream byte base_;
  // bytes[i] is data[i + from - lead] for i + from >= lead (the first `lead`
  // bytes being carried ones).
  ChunkResult Settle(const DecodeResult& r, std::size_t before, const std::uint8_t* bytes, std::size_t n,
                     std::size_t lead, std::size_t from) {
    const std::size_t resume_in_data = r.resume + from > lead ? r.resume + from - lead : 0;
    const std::size_t samples = before + r.samples;
    base_ += r.resume;
    switch (r.outcome) {
      case Outcome::Completed:
        if (r.resume < lead) {
          // The wanted samples ended inside the carried bytes (a resume byte
          // kept by KeepResumeByte): no byte of the data was taken.
          Carry(bytes + r.resume, lead - r.resume);
          return {Outcome::Completed, samples, 0};
        }
        carried_ = 0;  // a code begun in carried bytes ends in the data
        return {Outcome::Completed, samples, resume_in_data};
      case Outcome::Exhausted:  // all taken: the unfinished code's bytes are carried
        Carry(bytes + r.resume, n - r.resume);
        return {Outcome::Exhausted, samples, n + from - lead};
      default:
        failed_ = true;
        carried_ = 0;
        return {Outcome::Invalid, samples, resume_in_data};
    }
  }
  void Carry(const std::uint8_t* from, std::size_t n) {
    assert(n <= kCarryBytes);
    if (n != 0) std::memmove(carry_, from, n);
    carried_ = static_cast<std::uint8_t>(n);
  }

  DecoderState<Sample> state_;  // BitPos refers to the stream byte base_
  std::uint64_t base_ = 0;      // carry_[0] when bytes are carried, else the next chunk's first byte
  std::uint8_t carry_[kCarryBytes] = {};
  std::uint8_t carried_ = 0;
  bool failed_ = false;
};

}  // namespace delta
