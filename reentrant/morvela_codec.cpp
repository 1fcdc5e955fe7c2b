// The reentrant codec library: decoders and encoders as caller-owned objects
// over the codec core, behind a C interface. No global state: every object
// holds its whole stream, the tables it reads are constant.
//
// The library is built without exceptions; the core throws none and objects
// are allocated with the non-throwing operator new, so nothing can leave an
// exported function but its return value.
#include "morvela_codec.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "delta/decoder_state.h"
#include "delta/delta_code.h"
#include "delta/encoder.h"
#include "delta/stream.h"
#include "threaded_frame.h"

namespace {

constexpr bool ValidWidth(unsigned width) { return width == 8 || width == 16 || width == 32; }

// The most bytes an unfinished code can span: it has fewer than 37 bits
// (width 32 + 5) and begins at bit 0..8 of its first byte.
constexpr std::size_t kCarryMax = 8;

// Bytes decoded per core call while more data follows. Each such call asks
// for only as many samples as surely complete from its bytes, so it never
// ends exhausted (see DecodeData).
constexpr std::size_t kPiece = 16384;

// The last call of a morvela_decode, which may end exhausted and is then
// decoded again, covers at most this many bytes (see DecodeData). Measured
// (bench/codec_api_bench): with 64, streams read in 4 KiB pieces decode at
// about the core's speed; smaller values slow short frames down (more calls),
// larger ones streams read in small pieces (more decoded twice).
constexpr std::size_t kTail = 64;
static_assert(kTail >= 8, "a safe call over more than kTail bytes must ask for at least one sample");

}  // namespace

struct morvela_decoder {
  unsigned width;
  bool failed;                     // stopped at an invalid code; reset needed
  delta::DecoderState<std::uint8_t> s8;
  delta::DecoderState<std::int16_t> s16;
  delta::DecoderState<std::int32_t> s32;
  std::uint64_t base;              // stream index of the byte that BitPos refers to
  std::uint8_t carry[kCarryMax];   // the stream's bytes from `base` on, kept after an exhausted call
  std::size_t carry_len;
};

struct morvela_encoder {
  unsigned width;
  delta::TDeltaEncoder<std::uint8_t> e8;
  delta::TDeltaEncoder<std::int16_t> e16;
  delta::TDeltaEncoder<std::int32_t> e32;
};

namespace {

void ResetDecoder(morvela_decoder& d) {
  const auto width = static_cast<std::uint8_t>(d.width);
  d.s8 = {};
  d.s16 = {};
  d.s32 = {};
  if (width == 8) d.s8 = {true, width, 0, 0};
  if (width == 16) d.s16 = {true, width, 0, 0};
  if (width == 32) d.s32 = {true, width, 0, 0};
  d.failed = false;
  d.base = 0;
  d.carry_len = 0;
}

// What one pass over some bytes ended with.
struct Pass {
  enum Kind { Completed, Exhausted, Invalid } kind;
  std::size_t samples;  // written
  std::size_t resume;   // index of the byte the state's BitPos refers to afterwards
};

// Decodes up to `wanted` samples from data[0..size), the state's BitPos
// referring to data[0]. Unlike delta::Decode it also tells where the stream
// stands after running out of data, so that the bytes of an unfinished code
// can be kept. While more than kTail bytes remain, each core call covers at
// most kPiece bytes and asks for only as many samples as surely complete from
// them (every code is at most width + 5 bits), so it completes and tells its
// resume byte. The last call, over at most kTail bytes, asks for the rest; if
// it runs out of data it is decoded again from its saved state for exactly
// the samples it gave, which completes and tells the resume byte.
template <typename Sample>
Pass DecodeData(delta::DecoderState<Sample>& st, Sample* samples, std::size_t wanted, const std::uint8_t* data,
                std::size_t size) {
  const std::size_t longest = static_cast<std::size_t>(delta::LongestCode(st.Width));
  std::size_t done = 0;
  std::size_t at = 0;
  if (wanted == 0) return {Pass::Completed, 0, 0};
  for (;;) {
    const std::size_t left = size - at;
    if (left > kTail) {
      const std::size_t window = std::min(left, kPiece);
      std::size_t n = std::min(wanted - done, (window * 8 - 8) / longest);
      std::size_t len = window;
      const bool ok = delta::Decode(st, samples + done, &n, data + at, &len);
      done += n;
      if (!ok) return {Pass::Invalid, done, at + len};
      at += window - len;
      if (done == wanted) return {Pass::Completed, done, at};
      continue;
    }
    const delta::DecoderState<Sample> saved = st;
    const std::size_t ask = wanted - done;
    std::size_t n = ask;
    std::size_t len = left;
    const bool ok = delta::Decode(st, samples + done, &n, data + at, &len);
    if (!ok) return {Pass::Invalid, done + n, at + len};
    if (n == ask) return {Pass::Completed, done + n, at + (left - len)};
    // Exhausted after n samples: find where the last of them ended.
    if (n != 0) {
      st = saved;
      std::size_t again = n;
      len = left;
      delta::Decode(st, samples + done, &again, data + at, &len);
      at += left - len;
    }
    return {Pass::Exhausted, done + n, at};
  }
}

template <typename Sample>
morvela_status DecodeStream(morvela_decoder& d, delta::DecoderState<Sample>& st, Sample* samples, std::size_t* count,
                            const std::uint8_t* data, std::size_t* length, std::uint64_t* invalid_bit) {
  const std::size_t wanted = *count;
  const std::size_t size = *length;
  if (wanted == 0) return MORVELA_COMPLETED;
  std::size_t done = 0;
  std::size_t at = 0;  // where the state's BitPos refers to in data (after the carry)

  auto invalid = [&](std::uint64_t byte_in_stream, std::size_t resume_in_data) {
    d.failed = true;
    d.base = byte_in_stream;
    d.carry_len = 0;
    if (invalid_bit != nullptr) *invalid_bit = byte_in_stream * 8 + st.BitPos;
    *count = done;
    *length = resume_in_data;
    return MORVELA_INVALID_CODE;
  };

  if (d.carry_len != 0) {
    // The kept bytes of an unfinished code, followed by enough of the new
    // data to finish any code that begins in them; decoded a sample at a
    // time until the stream's position has moved into the new data.
    std::uint8_t joined[kCarryMax + 8];
    const std::size_t k = d.carry_len;
    const std::size_t m = std::min<std::size_t>(size, 8);
    std::memcpy(joined, d.carry, k);
    if (m != 0) std::memcpy(joined + k, data, m);
    const std::size_t total = k + m;
    std::size_t r = 0;  // the byte of `joined` that BitPos refers to
    while (r < k) {
      if (done == wanted) {  // completed inside the kept bytes: none of data used
        std::memmove(d.carry, d.carry + r, k - r);
        d.carry_len = k - r;
        d.base += r;
        return MORVELA_COMPLETED;
      }
      std::size_t n = 1;
      std::size_t len = total - r;
      const bool ok = delta::Decode(st, samples + done, &n, joined + r, &len);
      if (!ok) return invalid(d.base + r + len, r + len > k ? r + len - k : 0);
      if (n == 0) {  // the data ended inside the code as well (so m == size): keep it all
        std::memmove(d.carry, joined + r, total - r);
        d.carry_len = total - r;
        d.base += r;
        *count = done;
        *length = 0;
        return MORVELA_EXHAUSTED;
      }
      ++done;
      r = total - len;
      if (st.BitPos == 8) {  // that byte is used up: refer to the next one instead
        ++r;
        st.BitPos = 0;
      }
    }
    at = r - k;
    d.base += k;
    d.carry_len = 0;
  }

  const Pass p = DecodeData(st, samples + done, wanted - done, data + at, size - at);
  done += p.samples;
  const std::size_t resume = at + p.resume;
  switch (p.kind) {
    case Pass::Completed:
      d.base += resume;
      *length = size - resume;
      return MORVELA_COMPLETED;
    case Pass::Invalid:
      return invalid(d.base + resume, resume);
    case Pass::Exhausted:
      break;
  }
  d.base += resume;
  d.carry_len = size - resume;
  if (d.carry_len > kCarryMax) d.carry_len = kCarryMax;  // cannot happen: an unfinished code spans at most 5 bytes
  if (d.carry_len != 0) std::memcpy(d.carry, data + resume, d.carry_len);
  *count = done;
  *length = 0;
  return MORVELA_EXHAUSTED;
}

std::uint64_t BitPosOf(const morvela_decoder& d) {
  switch (d.width) {
    case 8:
      return d.s8.BitPos;
    case 16:
      return d.s16.BitPos;
    default:
      return d.s32.BitPos;
  }
}

template <typename Sample>
morvela_status DecodeFrame(const std::uint8_t* data, std::size_t length, Sample* samples, std::size_t capacity,
                           std::size_t* count, std::uint64_t* invalid_bit, unsigned threads) {
  delta::DecoderState<Sample> st{true, static_cast<std::uint8_t>(8 * sizeof(Sample)), Sample{0}, 0};
  std::size_t n = capacity;
  std::size_t len = length;
  const bool ok = threads == 1 ? delta::Decode(st, samples, &n, data, &len)
                               : morvela_codec_detail::DecodeThreaded(st, samples, &n, data, &len, threads);
  *count = n;
  if (!ok) {
    if (invalid_bit != nullptr) *invalid_bit = static_cast<std::uint64_t>(len) * 8 + st.BitPos;
    return MORVELA_INVALID_CODE;
  }
  return n == capacity ? MORVELA_COMPLETED : MORVELA_EXHAUSTED;
}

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

const char* morvela_status_string(int status) {
  switch (status) {
    case MORVELA_COMPLETED:
      return "completed";
    case MORVELA_EXHAUSTED:
      return "data exhausted";
    case MORVELA_INVALID_CODE:
      return "invalid code";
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

unsigned morvela_decoder_width(const morvela_decoder* decoder) { return decoder == nullptr ? 0 : decoder->width; }

morvela_status morvela_decode(morvela_decoder* decoder, void* samples, size_t* count, const uint8_t* data,
                              size_t* length, uint64_t* invalid_bit) {
  if (decoder == nullptr || count == nullptr || length == nullptr) return MORVELA_ERROR_ARGUMENT;
  if ((samples == nullptr && *count != 0) || (data == nullptr && *length != 0)) return MORVELA_ERROR_ARGUMENT;
  if (decoder->failed) return MORVELA_ERROR_STATE;
  switch (decoder->width) {
    case 8:
      return DecodeStream(*decoder, decoder->s8, static_cast<std::uint8_t*>(samples), count, data, length,
                          invalid_bit);
    case 16:
      return DecodeStream(*decoder, decoder->s16, static_cast<std::int16_t*>(samples), count, data, length,
                          invalid_bit);
    default:
      return DecodeStream(*decoder, decoder->s32, static_cast<std::int32_t*>(samples), count, data, length,
                          invalid_bit);
  }
}

morvela_status morvela_decoder_position(const morvela_decoder* decoder, uint64_t* bit) {
  if (decoder == nullptr || bit == nullptr) return MORVELA_ERROR_ARGUMENT;
  *bit = decoder->base * 8 + BitPosOf(*decoder);
  return MORVELA_OK;
}

morvela_status morvela_decode_frame(unsigned width, const uint8_t* data, size_t length, void* samples,
                                    size_t capacity, size_t* count, uint64_t* invalid_bit, unsigned threads) {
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

size_t morvela_decode_bound(size_t length) { return length > SIZE_MAX / 4 ? SIZE_MAX : 4 * length; }

morvela_status morvela_encoder_create(unsigned width, morvela_encoder** out) {
  if (out == nullptr) return MORVELA_ERROR_ARGUMENT;
  *out = nullptr;
  if (!ValidWidth(width)) return MORVELA_ERROR_WIDTH;
  auto* e = new (std::nothrow) morvela_encoder{};
  if (e == nullptr) return MORVELA_ERROR_MEMORY;
  e->width = width;
  morvela_encoder_reset(e);
  *out = e;
  return MORVELA_OK;
}

void morvela_encoder_free(morvela_encoder* encoder) { delete encoder; }

morvela_status morvela_encoder_reset(morvela_encoder* encoder) {
  if (encoder == nullptr) return MORVELA_ERROR_ARGUMENT;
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

morvela_status morvela_encode_values(unsigned width, const int64_t* values, size_t count, uint8_t* out,
                                     size_t capacity, size_t* written, size_t* bad_index) {
  if (written == nullptr) return MORVELA_ERROR_ARGUMENT;
  *written = 0;
  if ((values == nullptr && count != 0) || (out == nullptr && capacity != 0)) return MORVELA_ERROR_ARGUMENT;
  if (!ValidWidth(width)) return MORVELA_ERROR_WIDTH;
  const delta::EncodeResult r = delta::EncodeValues(values, count, static_cast<int>(width), out, capacity);
  switch (r.status) {
    case delta::EncodeStatus::Ok:
      *written = r.bytes;
      return MORVELA_OK;
    case delta::EncodeStatus::OutOfRange:
      if (bad_index != nullptr) *bad_index = r.samples;
      return MORVELA_ERROR_RANGE;
    default:
      return MORVELA_ERROR_OUTPUT_FULL;
  }
}

size_t morvela_encode_bound(unsigned width, size_t count) {
  if (!ValidWidth(width)) return 0;
  const std::size_t code = delta::EscapeLength(static_cast<int>(width));  // bits of the longest code
  // (count / 8) * code + ceil((count % 8) * code / 8), saturated.
  const std::size_t groups = count / 8;
  if (groups > (SIZE_MAX - 64) / code) return SIZE_MAX;
  return groups * code + ((count % 8) * code + 7) / 8;
}

}  // extern "C"
