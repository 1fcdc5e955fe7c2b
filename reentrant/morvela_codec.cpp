// The reentrant codec library: decoders and encoders as caller-owned objects
// over the codec core, behind a C interface. No global state of the codec:
// every object holds its whole stream, the tables it reads are constant (the
// threads layer keeps helper threads between calls, shared by every caller).
//
// The library is built without exceptions; the core throws none, objects
// are allocated with the non-throwing operator new and the threads layer's
// functions are noexcept, so nothing can leave an exported function but its
// return value.
#include "morvela_codec.h"

#include <cstddef>
#include <cstdint>
#include <new>

#include "delta/decoder_state.h"
#include "delta/delta_code.h"
#include "delta/encoder.h"
#include "delta/frame/outcome.h"
#include "delta/frame/stream.h"
#include "delta/stream.h"
#include "delta/threads/decode.h"

// Exports the codec as plain C functions over caller-owned decoder and encoder objects. Each
// exported call checks its pointers first, then picks the sample type from the width, either the
// one fixed at creation or the one passed in, and hands over to a template that calls the codec
// core and turns its outcome into a status. One-shot calls build their state locally, while stream
// objects carry it between calls until they are reset. Calls on the same object read and change
// that state without a lock, so they must not overlap.
static_assert(MORVELA_MAX_THREADS == delta::threads::kMaxThreads, "the header's thread bound is the threads layer's");

namespace {

// Create functions use this check to guarantee an object's width, which is why later switches on
// that width can let default stand for 32.
constexpr bool ValidWidth(unsigned width) { return width == 8 || width == 16 || width == 32; }

}  // namespace

// Holds a decoder for every sample type side by side, so the type is chosen at run time without a
// base class or a second allocation. Only the one matching width sees data; the other two stay at
// their start state.
struct morvela_decoder {
  unsigned width;  // picks the one of the three that decodes
  delta::frame::StreamDecoder<std::uint8_t> d8;
  delta::frame::StreamDecoder<std::int16_t> d16;
  delta::frame::StreamDecoder<std::int32_t> d32;
};

struct morvela_encoder {
  unsigned width;
  delta::TDeltaEncoder<std::uint8_t> e8;
  delta::TDeltaEncoder<std::int16_t> e16;
  delta::TDeltaEncoder<std::int32_t> e32;
};

namespace {

// Restarts all three decoders instead of looking at width, so it works at any moment after
// construction and leaves width alone.
void ResetDecoder(morvela_decoder& d) {
  d.d8.Restart();
  d.d16.Restart();
  d.d32.Restart();
}

// morvela_decode over the decoder of the width: the chunk decoder's outcome
// as the header states it.
template <typename Sample>
morvela_status DecodeStream(delta::frame::StreamDecoder<Sample>& d, Sample* samples, std::size_t* count,
                            const std::uint8_t* data, std::size_t* length, std::uint64_t* invalid_bit) {
  // A stream that has met an invalid code refuses further input until it is reset. The check comes
  // before any output is touched, so *count and *length keep the values the caller passed in.
  if (d.Failed()) return MORVELA_ERROR_STATE;
  const delta::ChunkResult r = d.DecodeRepassing(samples, *count, data, *length);
  switch (r.outcome) {
    // Completed means the requested number of samples was delivered, so *count already holds the
    // right value. *length drops by r.next here, whereas an invalid code stores r.next itself:
    // callers have to look at the status before they interpret *length.
    case delta::Outcome::Completed:
      *length -= r.next;
      return MORVELA_COMPLETED;
    case delta::Outcome::Exhausted:
      *count = r.samples;
      *length = 0;
      return MORVELA_EXHAUSTED;
    default:
      // The position is counted by the decoder over its whole stream, not from the start of this
      // chunk, and is reported only to callers that asked for it.
      if (invalid_bit != nullptr) *invalid_bit = d.Position();
      *count = r.samples;
      *length = r.next;
      return MORVELA_INVALID_CODE;
  }
}

// The frame contract's outcome as a status.
morvela_status OutcomeStatus(delta::frame::Outcome outcome) {
  switch (outcome) {
    case delta::frame::Outcome::Ok: return MORVELA_OK;
    case delta::frame::Outcome::Truncated: return MORVELA_TRUNCATED;
    case delta::frame::Outcome::Invalid: break;
  }
  // Invalid leaves the switch to land here, which also gives the function a return value for an
  // outcome outside the enumeration.
  return MORVELA_INVALID_CODE;
}

// Shared by the one-shot decode and the stream finish, so both describe a frame in the same terms.
// The frame walk of the SQL extensions relies on this when it switches between them by length.
void Fill(const delta::frame::Result& r, morvela_frame_result* result) {
  result->outcome = OutcomeStatus(r.outcome);
  result->samples = r.samples;
  result->bit = r.bit;
  result->bits_left = r.bits_left;
}

// One thread calls the core directly; any other number, 0 included, goes to the threads layer.
// *result is filled before the output area is judged, so a caller told that it is too small can
// still read how far decoding came.
template <typename Sample>
morvela_status DecodeWholeFrame(const std::uint8_t* data, std::size_t length, Sample* samples, std::size_t capacity,
                                unsigned threads, morvela_frame_result* result) {
  const delta::frame::Result r = threads == 1 ? delta::frame::DecodeFrame(data, length, samples, capacity)
                                              : delta::threads::DecodeFrame(data, length, samples, capacity, threads);
  Fill(r, result);
  return r.full ? MORVELA_ERROR_OUTPUT_FULL : static_cast<morvela_status>(result->outcome);
}

// Streaming step with separate input and output counts, unlike DecodeStream, which reuses its size
// arguments for both. A caller advances its data by *consumed and calls again: COMPLETED says the
// sample area is full and more may follow, EXHAUSTED says more bytes are needed.
template <typename Sample>
morvela_status DecodePiece(delta::frame::StreamDecoder<Sample>& d, Sample* samples, std::size_t capacity,
                           std::size_t* written, const std::uint8_t* data, std::size_t length,
                           std::size_t* consumed) {
  // Returns before *written and *consumed are set, so a caller that reads them after this status
  // must have initialised them.
  if (d.Failed()) return MORVELA_ERROR_STATE;
  const delta::frame::StepResult r = d.Decode(samples, capacity, data, length);
  *written = r.samples;
  *consumed = r.consumed;
  switch (r.step) {
    case delta::frame::Step::Full: return MORVELA_COMPLETED;
    case delta::frame::Step::NeedData: return MORVELA_EXHAUSTED;
    case delta::frame::Step::Invalid: break;
  }
  return MORVELA_INVALID_CODE;
}

// Decodes with a fresh state on the stack, so nothing carries over from one call to the next. The
// sample size supplies the width: 8 * sizeof gives 8, 16 or 32.
template <typename Sample>
morvela_status DecodeFrame(const std::uint8_t* data, std::size_t length, Sample* samples, std::size_t capacity,
                           std::size_t* count, std::uint64_t* invalid_bit, unsigned threads) {
  delta::DecoderState<Sample> st{true, static_cast<std::uint8_t>(8 * sizeof(Sample)), Sample{0}, 0};
  std::size_t n = capacity;
  std::size_t len = length;
  const bool ok = threads == 1 ? delta::Decode(st, samples, &n, data, &len)
                               : delta::threads::DecodeThreaded(st, samples, &n, data, &len, threads);
  *count = n;
  if (!ok) {
    // After a failure len is a byte index and BitPos the bit within that byte. With len 5 and
    // BitPos 3 the reported offset is 5 * 8 + 3 = 43. The cast widens before multiplying, so a
    // 32-bit size_t does not wrap.
    if (invalid_bit != nullptr) *invalid_bit = static_cast<std::uint64_t>(len) * 8 + st.BitPos;
    return MORVELA_INVALID_CODE;
  }
  // COMPLETED says only that the area was filled: a frame holding exactly capacity samples gives
  // the same status as one that holds more.
  return n == capacity ? MORVELA_COMPLETED : MORVELA_EXHAUSTED;
}

// Both counts are stored even when the output runs out, so the caller knows which samples were
// taken and which bytes are valid before it goes on with a new area.
template <typename Sample>
morvela_status Encode(delta::TDeltaEncoder<Sample>& e, const void* samples, std::size_t count, std::uint8_t* out,
                      std::size_t capacity, std::size_t* consumed, std::size_t* written) {
  const delta::EncodeResult r = e.Encode(static_cast<const Sample*>(samples), count, out, capacity);
  *consumed = r.samples;
  *written = r.bytes;
  return r.status == delta::EncodeStatus::Ok ? MORVELA_OK : MORVELA_ERROR_OUTPUT_FULL;
}

template <typename Sample>
morvela_status Finish(delta::TDeltaEncoder<Sample>& e, std::uint8_t* out, std::size_t capacity,
                      std::size_t* written) {
  // Pending bits need room, so with none the encoder's own Finish is not called. The bits stay in
  // the encoder and the caller can repeat the call with a larger area. With no bits pending, a
  // capacity of 0 is accepted.
  if (e.State.PendingBits != 0 && capacity == 0) {
    *written = 0;
    return MORVELA_ERROR_OUTPUT_FULL;
  }
  *written = e.Finish(out, capacity);
  return MORVELA_OK;
}

template <typename Sample>
morvela_status EncodeFrame(const void* samples, std::size_t count, std::uint8_t* out, std::size_t capacity,
                           std::size_t* written) {
  const delta::EncodeResult r = delta::EncodeFrame(static_cast<const Sample*>(samples), count, out, capacity);
  // A frame is all or nothing: on failure *written is 0, even though bytes may already have been
  // put into out.
  if (r.status != delta::EncodeStatus::Ok) {
    *written = 0;
    return MORVELA_ERROR_OUTPUT_FULL;
  }
  *written = r.bytes;
  return MORVELA_OK;
}

}  // namespace

extern "C" {

unsigned morvela_version_number(void) { return MORVELA_CODEC_VERSION_NUMBER; }

const char* morvela_version_string(void) { return MORVELA_CODEC_VERSION_STRING; }

// Takes an int so that C callers can pass any value; an unknown one still yields a string, never
// null.
const char* morvela_status_string(int status) {
  switch (status) {
    case MORVELA_COMPLETED:
      return "completed";
    case MORVELA_EXHAUSTED:
      return "data exhausted";
    case MORVELA_INVALID_CODE:
      return "invalid code";
    case MORVELA_TRUNCATED:
      return "truncated (the data ends inside a code)";
    case MORVELA_ERROR_ARGUMENT:
      return "invalid argument (null pointer)";
    case MORVELA_ERROR_WIDTH:
      return "unsupported width (not 8, 16 or 32)";
    case MORVELA_ERROR_MEMORY:
      return "out of memory";
    case MORVELA_ERROR_OUTPUT_FULL:
      return "output area too small";
    case MORVELA_ERROR_RANGE:
      return "value out of the width's range";
    case MORVELA_ERROR_STATE:
      return "stream stopped at an invalid code (reset needed)";
    default:
      return "unknown status";
  }
}

// *out is cleared before the remaining checks, so every later failure leaves a null pointer, which
// morvela_decoder_free accepts.
morvela_status morvela_decoder_create(unsigned width, morvela_decoder** out) {
  if (out == nullptr) return MORVELA_ERROR_ARGUMENT;
  *out = nullptr;
  if (!ValidWidth(width)) return MORVELA_ERROR_WIDTH;
  auto* d = new (std::nothrow) morvela_decoder{};
  if (d == nullptr) return MORVELA_ERROR_MEMORY;
  d->width = width;
  ResetDecoder(*d);
  *out = d;
  return MORVELA_OK;
}

void morvela_decoder_free(morvela_decoder* decoder) { delete decoder; }

morvela_status morvela_decoder_reset(morvela_decoder* decoder) {
  if (decoder == nullptr) return MORVELA_ERROR_ARGUMENT;
  ResetDecoder(*decoder);
  return MORVELA_OK;
}

// Returns 0 for a null decoder. That is no valid width, so a comparison with the expected width
// rejects a missing decoder too.
unsigned morvela_decoder_width(const morvela_decoder* decoder) { return decoder == nullptr ? 0 : decoder->width; }

morvela_status morvela_decode(morvela_decoder* decoder, void* samples, size_t* count, const uint8_t* data,
                              size_t* length, uint64_t* invalid_bit) {
  if (decoder == nullptr || count == nullptr || length == nullptr) return MORVELA_ERROR_ARGUMENT;
  // A null area is accepted when its size is 0, so empty input or a call without output space is
  // not an argument error.
  if ((samples == nullptr && *count != 0) || (data == nullptr && *length != 0)) return MORVELA_ERROR_ARGUMENT;
  switch (decoder->width) {
    case 8:
      return DecodeStream(decoder->d8, static_cast<std::uint8_t*>(samples), count, data, length, invalid_bit);
    case 16:
      return DecodeStream(decoder->d16, static_cast<std::int16_t*>(samples), count, data, length, invalid_bit);
    default:
      return DecodeStream(decoder->d32, static_cast<std::int32_t*>(samples), count, data, length, invalid_bit);
  }
}

morvela_status morvela_decoder_position(const morvela_decoder* decoder, uint64_t* bit) {
  if (decoder == nullptr || bit == nullptr) return MORVELA_ERROR_ARGUMENT;
  switch (decoder->width) {
    case 8:
      *bit = decoder->d8.Position();
      break;
    case 16:
      *bit = decoder->d16.Position();
      break;
    default:
      *bit = decoder->d32.Position();
  }
  return MORVELA_OK;
}

morvela_status morvela_decode_frame(unsigned width, const uint8_t* data, size_t length, void* samples,
                                    size_t capacity, size_t* count, uint64_t* invalid_bit, unsigned threads) {
  // Clearing *count ahead of the other checks means that a bad pointer or width still reports no
  // samples.
  if (count == nullptr) return MORVELA_ERROR_ARGUMENT;
  *count = 0;
  if ((samples == nullptr && capacity != 0) || (data == nullptr && length != 0)) return MORVELA_ERROR_ARGUMENT;
  switch (width) {
    case 8:
      return DecodeFrame(data, length, static_cast<std::uint8_t*>(samples), capacity, count, invalid_bit,
                         threads);
    case 16:
      return DecodeFrame(data, length, static_cast<std::int16_t*>(samples), capacity, count, invalid_bit,
                         threads);
    case 32:
      return DecodeFrame(data, length, static_cast<std::int32_t*>(samples), capacity, count, invalid_bit,
                         threads);
    default:
      return MORVELA_ERROR_WIDTH;
  }
}

// Differs from morvela_decode_frame in reporting a full result: a frame that ends inside a code is
// told apart as truncated, with the bits left over. *result is zeroed before the width is looked
// at, so it is defined on every error after the null check.
morvela_status morvela_frame_decode(unsigned width, const uint8_t* data, size_t length, void* samples,
                                    size_t capacity, unsigned threads, morvela_frame_result* result) {
  if (result == nullptr) return MORVELA_ERROR_ARGUMENT;
  *result = {};
  if ((samples == nullptr && capacity != 0) || (data == nullptr && length != 0)) return MORVELA_ERROR_ARGUMENT;
  switch (width) {
    case 8:
      return DecodeWholeFrame(data, length, static_cast<std::uint8_t*>(samples), capacity, threads, result);
    case 16:
      return DecodeWholeFrame(data, length, static_cast<std::int16_t*>(samples), capacity, threads, result);
    case 32:
      return DecodeWholeFrame(data, length, static_cast<std::int32_t*>(samples), capacity, threads, result);
    default:
      return MORVELA_ERROR_WIDTH;
  }
}

// Only the three outcomes that OutcomeStatus produces have a name; another status gives null, so
// check before printing a value from elsewhere.
const char* morvela_outcome_name(int outcome) {
  switch (outcome) {
    case MORVELA_OK: return delta::frame::OutcomeName(delta::frame::Outcome::Ok);
    case MORVELA_TRUNCATED: return delta::frame::OutcomeName(delta::frame::Outcome::Truncated);
    case MORVELA_INVALID_CODE: return delta::frame::OutcomeName(delta::frame::Outcome::Invalid);
    default: return nullptr;
  }
}

morvela_status morvela_decoder_decode(morvela_decoder* decoder, void* samples, size_t capacity, size_t* written,
                                      const uint8_t* data, size_t length, size_t* consumed) {
  if (decoder == nullptr || written == nullptr || consumed == nullptr) return MORVELA_ERROR_ARGUMENT;
  if ((samples == nullptr && capacity != 0) || (data == nullptr && length != 0)) return MORVELA_ERROR_ARGUMENT;
  switch (decoder->width) {
    case 8:
      return DecodePiece(decoder->d8, static_cast<std::uint8_t*>(samples), capacity, written, data, length, consumed);
    case 16:
      return DecodePiece(decoder->d16, static_cast<std::int16_t*>(samples), capacity, written, data, length,
                         consumed);
    default:
      return DecodePiece(decoder->d32, static_cast<std::int32_t*>(samples), capacity, written, data, length,
                         consumed);
  }
}

morvela_status morvela_decoder_finish(morvela_decoder* decoder, morvela_frame_result* result) {
  if (decoder == nullptr || result == nullptr) return MORVELA_ERROR_ARGUMENT;
  delta::frame::Result r{};
  switch (decoder->width) {
    case 8: r = decoder->d8.Finish(); break;
    case 16: r = decoder->d16.Finish(); break;
    default: r = decoder->d32.Finish(); break;
  }
  Fill(r, result);
  return static_cast<morvela_status>(result->outcome);
}

// Allows four samples per byte: 65536 bytes need room for 262144 samples. The count is in samples,
// not bytes, and saturates at SIZE_MAX instead of wrapping to a small number.
size_t morvela_decode_bound(size_t length) { return length > SIZE_MAX / 4 ? SIZE_MAX : 4 * length; }

morvela_status morvela_encoder_create(unsigned width, morvela_encoder** out) {
  if (out == nullptr) return MORVELA_ERROR_ARGUMENT;
  *out = nullptr;
  if (!ValidWidth(width)) return MORVELA_ERROR_WIDTH;
  auto* e = new (std::nothrow) morvela_encoder{};
  if (e == nullptr) return MORVELA_ERROR_MEMORY;
  e->width = width;
  // The width has to be stored first, because the reset reads it to decide which encoder to
  // initialise.
  morvela_encoder_reset(e);
  *out = e;
  return MORVELA_OK;
}

void morvela_encoder_free(morvela_encoder* encoder) { delete encoder; }

morvela_status morvela_encoder_reset(morvela_encoder* encoder) {
  if (encoder == nullptr) return MORVELA_ERROR_ARGUMENT;
  // Assigning empty objects drops any bits still pending, so call morvela_encode_finish first if
  // the stream's tail matters. Only the encoder in use is then initialised.
  encoder->e8 = {};
  encoder->e16 = {};
  encoder->e32 = {};
  if (encoder->width == 8) encoder->e8.Initialization(8);
  if (encoder->width == 16) encoder->e16.Initialization(16);
  if (encoder->width == 32) encoder->e32.Initialization(32);
  return MORVELA_OK;
}

morvela_status morvela_encode(morvela_encoder* encoder, const void* samples, size_t count, uint8_t* out,
                              size_t capacity, size_t* consumed, size_t* written) {
  if (encoder == nullptr || consumed == nullptr || written == nullptr) return MORVELA_ERROR_ARGUMENT;
  if ((samples == nullptr && count != 0) || (out == nullptr && capacity != 0)) return MORVELA_ERROR_ARGUMENT;
  switch (encoder->width) {
    case 8:
      return Encode(encoder->e8, samples, count, out, capacity, consumed, written);
    case 16:
      return Encode(encoder->e16, samples, count, out, capacity, consumed, written);
    default:
      return Encode(encoder->e32, samples, count, out, capacity, consumed, written);
  }
}

morvela_status morvela_encode_finish(morvela_encoder* encoder, uint8_t* out, size_t capacity, size_t* written) {
  if (encoder == nullptr || written == nullptr || (out == nullptr && capacity != 0)) return MORVELA_ERROR_ARGUMENT;
  switch (encoder->width) {
    case 8:
      return Finish(encoder->e8, out, capacity, written);
    case 16:
      return Finish(encoder->e16, out, capacity, written);
    default:
      return Finish(encoder->e32, out, capacity, written);
  }
}

morvela_status morvela_encode_frame(unsigned width, const void* samples, size_t count, uint8_t* out,
                                    size_t capacity, size_t* written) {
  if (written == nullptr) return MORVELA_ERROR_ARGUMENT;
  *written = 0;
  if ((samples == nullptr && count != 0) || (out == nullptr && capacity != 0)) return MORVELA_ERROR_ARGUMENT;
  switch (width) {
    case 8:
      return EncodeFrame<std::uint8_t>(samples, count, out, capacity, written);
    case 16:
      return EncodeFrame<std::int16_t>(samples, count, out, capacity, written);
    case 32:
      return EncodeFrame<std::int32_t>(samples, count, out, capacity, written);
    default:
      return MORVELA_ERROR_WIDTH;
  }
}

// Takes 64-bit values for every width, so a value the width cannot hold arrives intact and is
// reported instead of being cut down by a conversion.
morvela_status morvela_encode_values(unsigned width, const int64_t* values, size_t count, uint8_t* out,
                                     size_t capacity, size_t* written, size_t* bad_index) {
  if (written == nullptr) return MORVELA_ERROR_ARGUMENT;
  *written = 0;
  if ((values == nullptr && count != 0) || (out == nullptr && capacity != 0)) return MORVELA_ERROR_ARGUMENT;
  // The width goes to the core as a number here, with no switch to reject a wrong one, hence the
  // explicit check.
  if (!ValidWidth(width)) return MORVELA_ERROR_WIDTH;
  const delta::EncodeResult r = delta::EncodeValues(values, count, static_cast<int>(width), out, capacity);
  switch (r.status) {
    case delta::EncodeStatus::Ok:
      *written = r.bytes;
      return MORVELA_OK;
    case delta::EncodeStatus::OutOfRange:
      // r.samples serves as the index of the offending value. *bad_index is written for this
      // status alone.
      if (bad_index != nullptr) *bad_index = r.samples;
      return MORVELA_ERROR_RANGE;
    default:
      return MORVELA_ERROR_OUTPUT_FULL;
  }
}

// Returns 0 for an unsupported width, which is also the answer for a count of 0.
size_t morvela_encode_bound(unsigned width, size_t count) {
  if (!ValidWidth(width)) return 0;
  const std::size_t code = delta::EscapeLength(static_cast<int>(width));  // bits of the longest code
  // (count / 8) * code + ceil((count % 8) * code / 8), saturated.
  const std::size_t groups = count / 8;
  // Eight codes of code bits fill exactly code bytes, so whole groups need no rounding. With
  // 20-bit codes, 11 samples give 1 * 20 + (3 * 20 + 7) / 8 = 28 bytes for 220 bits. Splitting the
  // count avoids multiplying it by code in full, and the 64 held back leaves room for the last
  // partial group when the sum is formed.
  if (groups > (SIZE_MAX - 64) / code) return SIZE_MAX;
  return groups * code + ((count % 8) * code + 7) / 8;
}

}  // extern "C"
