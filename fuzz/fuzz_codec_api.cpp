// Fuzz target: the reentrant codec library's C functions (its source compiled
// in): a stream decoded through a decoder in pieces against one whole-frame
// call, then the decoded samples encoded and decoded back.
//
// Input layout: byte 0 picks the width (value % 3: 8, 16, 32); bytes 1 to 4
// seed the choice of pieces (how many new bytes each call gets, how many
// samples it wants, including 0); the rest is the stream.
//
// Every call's bytes are read-only and end at a guard page, every samples
// array and output area holds exactly what the call is given and ends at a
// guard page: a read past the length or a write past the count faults at once.
//
// Checked: the pieces give the whole-frame call's samples, outcome and
// invalid-code bit offset, and each call keeps to its outcome's counters; the
// 1.1 whole-frame call on several threads gives the same samples and code;
// the samples of a stream that decodes to its end (or up to an invalid code)
// encode to a frame no longer than the bytes they came from, through
// morvela_encode_frame, morvela_encode_values and an encoder fed in pieces
// alike, and that frame decodes back to them.
#include <morvela_codec.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "guarded_buffer.h"

namespace {

using delta::testing::GuardedBuffer;

constexpr std::size_t kMaxStream = 1 << 16;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_codec_api: %s\n", what);
  std::abort();
}

GuardedBuffer& InputArea() {
  static GuardedBuffer buffer(kMaxStream + 16, GuardedBuffer::Access::ReadOnly);
  return buffer;
}
GuardedBuffer& SampleArea() {
  static GuardedBuffer buffer(4 * 4 * (kMaxStream + 16));
  return buffer;
}
GuardedBuffer& OutputArea() {
  static GuardedBuffer buffer(20 * (kMaxStream + 16));  // 4 samples a byte, at most 4.5 bytes a sample
  return buffer;
}

struct Random {
  std::uint32_t s;
  std::uint32_t Next() {  // xorshift32
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
};

template <typename Sample>
void Run(unsigned width, std::uint32_t seed, const std::uint8_t* stream, std::size_t size) {
  // One call over the whole frame.
  const std::size_t bound = morvela_decode_bound(size);
  std::vector<Sample> whole(bound);
  std::size_t count = 0;
  std::uint64_t bad_whole = ~std::uint64_t{0};
  const morvela_status one = morvela_decode_frame(width, InputArea().CopyToTail(stream, size), size,
                                                  SampleArea().Tail<Sample>(bound), bound, &count, &bad_whole, 1);
  if (one != MORVELA_EXHAUSTED && one != MORVELA_INVALID_CODE && one != MORVELA_COMPLETED)
    Fail("decode_frame: unexpected status");
  if (count > bound) Fail("decode_frame: more samples than the capacity");
  std::copy_n(SampleArea().Tail<Sample>(bound), count, whole.begin());
  whole.resize(count);
  if (width == 32 && one == MORVELA_INVALID_CODE) Fail("an invalid code at width 32");

  // The 1.1 whole-frame call on any thread request (up to 2^32 - 1, which
  // runs on at most MORVELA_MAX_THREADS): the same samples and invalid code.
  {
    morvela_frame_result r{};
    Sample* out = SampleArea().Tail<Sample>(bound);
    const unsigned threads = seed % 3 == 0 ? 0u : seed % 3 == 1 ? 2u : ~0u;
    const morvela_status s =
        morvela_frame_decode(width, InputArea().CopyToTail(stream, size), size, out, bound, threads, &r);
    if (s != r.outcome) Fail("frame_decode: status and outcome differ");
    if ((s == MORVELA_INVALID_CODE) != (one == MORVELA_INVALID_CODE)) Fail("frame_decode: another outcome");
    if (s == MORVELA_INVALID_CODE && r.bit != bad_whole) Fail("frame_decode: another invalid code");
    if (r.samples != whole.size() || !std::equal(whole.begin(), whole.end(), out))
      Fail("frame_decode: other samples");
  }

  // The same bytes in pieces.
  Random rng{seed | 1u};
  morvela_decoder* d = nullptr;
  if (morvela_decoder_create(width, &d) != MORVELA_OK) Fail("decoder_create");
  std::vector<std::uint8_t> pending;
  std::vector<Sample> pieces;
  std::size_t fed = 0;
  std::uint64_t bad = ~std::uint64_t{0};
  morvela_status last = MORVELA_COMPLETED;
  for (;;) {
    const std::uint32_t r = rng.Next();
    const std::size_t more = std::min<std::size_t>(size - fed, (r & 3) == 0 ? (r >> 2) % 300 : (r >> 2) % 9);
    pending.insert(pending.end(), stream + fed, stream + fed + more);
    fed += more;
    const std::uint32_t q = rng.Next();
    const std::size_t wanted = (q & 7) == 0 ? 0 : (q >> 3) % 100;
    std::size_t n = wanted;
    std::size_t length = pending.size();
    Sample* out = SampleArea().Tail<Sample>(wanted);
    last = morvela_decode(d, out, &n, InputArea().CopyToTail(pending.data(), pending.size()), &length, &bad);
    if (n > wanted) Fail("decode: more samples than wanted");
    pieces.insert(pieces.end(), out, out + n);
    if (last == MORVELA_INVALID_CODE) {
      if (length > pending.size()) Fail("decode: invalid code's resume byte past the data");
      break;
    }
    if (last == MORVELA_COMPLETED) {
      if (n != wanted || length > pending.size()) Fail("decode: completed with wrong counters");
      pending.erase(pending.begin(), pending.end() - static_cast<std::ptrdiff_t>(length));
    } else if (last == MORVELA_EXHAUSTED) {
      if (length != 0) Fail("decode: exhausted with bytes left");
      pending.clear();
      if (fed == size) break;
    } else {
      Fail("decode: unexpected status");
    }
  }
  morvela_decoder_free(d);

  // A whole-frame call that filled its capacity has 4 samples a byte: the
  // stream's end was reached too, as the pieces find it exhausted.
  const morvela_status expected = one == MORVELA_COMPLETED ? MORVELA_EXHAUSTED : one;
  if (last != expected) Fail("pieces and one call end differently");
  if (pieces != whole) Fail("pieces and one call give different samples");
  if (one == MORVELA_INVALID_CODE && bad != bad_whole) Fail("pieces and one call place the invalid code differently");

  // Encode what was decoded, and back.
  const std::size_t cap = morvela_encode_bound(width, whole.size());
  std::size_t written = 0;
  std::uint8_t* frame = OutputArea().Tail<std::uint8_t>(cap);
  if (morvela_encode_frame(width, whole.data(), whole.size(), frame, cap, &written) != MORVELA_OK)
    Fail("encode_frame refused");
  const std::vector<std::uint8_t> encoded(frame, frame + written);
  if (written > size) Fail("the shortest encoding is longer than the stream it came from");
  const std::vector<std::int64_t> values(whole.begin(), whole.end());
  std::size_t written2 = 0, bad_index = 0;
  frame = OutputArea().Tail<std::uint8_t>(cap);
  if (morvela_encode_values(width, values.data(), values.size(), frame, cap, &written2, &bad_index) != MORVELA_OK)
    Fail("encode_values refused samples of the width");
  if (std::vector<std::uint8_t>(frame, frame + written2) != encoded) Fail("encode_values and encode_frame differ");

  morvela_encoder* e = nullptr;
  if (morvela_encoder_create(width, &e) != MORVELA_OK) Fail("encoder_create");
  std::vector<std::uint8_t> streamed;
  for (std::size_t at = 0; at < whole.size();) {
    const std::uint32_t r = rng.Next();
    const std::size_t piece = std::min<std::size_t>(whole.size() - at, 1 + r % 40);
    const std::size_t room = (r >> 8) % 12;
    std::uint8_t* out = OutputArea().Tail<std::uint8_t>(room);
    std::size_t consumed = 0, got = 0;
    const morvela_status s = morvela_encode(e, whole.data() + at, piece, out, room, &consumed, &got);
    if (s != MORVELA_OK && s != MORVELA_ERROR_OUTPUT_FULL) Fail("encode: unexpected status");
    if (got > room || consumed > piece || (s == MORVELA_OK) != (consumed == piece)) Fail("encode: wrong counters");
    streamed.insert(streamed.end(), out, out + got);
    at += consumed;
  }
  std::uint8_t* tail = OutputArea().Tail<std::uint8_t>(1);
  std::size_t got = 0;
  if (morvela_encode_finish(e, tail, 1, &got) != MORVELA_OK) Fail("encode_finish");
  streamed.insert(streamed.end(), tail, tail + got);
  morvela_encoder_free(e);
  if (streamed != encoded) Fail("an encoder in pieces and encode_frame differ");

  const std::size_t back_bound = morvela_decode_bound(encoded.size());
  Sample* back = SampleArea().Tail<Sample>(back_bound);
  std::size_t back_count = 0;
  const morvela_status s = morvela_decode_frame(width, InputArea().CopyToTail(encoded.data(), encoded.size()),
                                                encoded.size(), back, back_bound, &back_count, nullptr, 1);
  if (s != MORVELA_EXHAUSTED && s != MORVELA_COMPLETED) Fail("the encoded frame does not decode to its end");
  if (back_count != whole.size() || !std::equal(whole.begin(), whole.end(), back))
    Fail("the encoded frame decodes to other samples");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const unsigned width = data[0] % 3 == 0 ? 8 : (data[0] % 3 == 1 ? 16 : 32);
  std::uint32_t seed = 0;
  std::memcpy(&seed, data + 1, 4);
  const std::uint8_t* stream = data + 5;
  const std::size_t stream_size = std::min(size - 5, kMaxStream);
  switch (width) {
    case 8:
      Run<std::uint8_t>(width, seed, stream, stream_size);
      break;
    case 16:
      Run<std::int16_t>(width, seed, stream, stream_size);
      break;
    default:
      Run<std::int32_t>(width, seed, stream, stream_size);
      break;
  }
  return 0;
}
