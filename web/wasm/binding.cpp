// The codec core as a WebAssembly module: plain C functions over caller
// buffers in the module's memory. The page's JavaScript only moves bytes in
// and out; every decision about the format is taken by the core.
//
// Built without any C or C++ library (no allocation, no libc): the few
// memory routines the compiler may call are defined below, and the memory
// the caller fills is one growable scratch area past the module's own data.
#include <cstddef>
#include <cstdint>

#include "delta/code_reader.h"
#include "delta/decoder_state.h"
#include "delta/delta_code.h"
#include "delta/encoder.h"
#include "delta/stream.h"

#define WEB_EXPORT(name) extern "C" __attribute__((export_name(#name))) __attribute__((used))

// The compiler may lower copies and fills of memory to calls of these; their
// own loops must not be turned back into such calls.
#define WEB_PLAIN_LOOP __attribute__((no_builtin))

extern "C" {
WEB_PLAIN_LOOP void* memcpy(void* dst, const void* src, std::size_t n) {
  auto* d = static_cast<unsigned char*>(dst);
  const auto* s = static_cast<const unsigned char*>(src);
  while (n--) *d++ = *s++;
  return dst;
}
WEB_PLAIN_LOOP void* memmove(void* dst, const void* src, std::size_t n) {
  auto* d = static_cast<unsigned char*>(dst);
  const auto* s = static_cast<const unsigned char*>(src);
  if (d < s) {
    while (n--) *d++ = *s++;
  } else {
    d += n;
    s += n;
    while (n--) *--d = *--s;
  }
  return dst;
}
WEB_PLAIN_LOOP void* memset(void* dst, int value, std::size_t n) {
  auto* d = static_cast<unsigned char*>(dst);
  while (n--) *d++ = static_cast<unsigned char>(value);
  return dst;
}
// The first byte past the module's static data and stack (set by the linker).
extern unsigned char __heap_base;
}

namespace {

constexpr std::size_t kPage = 65536;

// One frame being decoded. A module instance decodes one frame at a time;
// every worker and every page has its own instance.
struct Session {
  int width;
  delta::DecoderState<std::uint8_t> s8;
  delta::DecoderState<std::int16_t> s16;
  delta::DecoderState<std::int32_t> s32;
};
Session session{};

template <typename Sample>
int Run(delta::DecoderState<Sample>& state, const std::uint8_t* data, std::size_t length, void* samples,
        std::size_t capacity, std::uint32_t* result) {
  std::size_t count = capacity;
  std::size_t left = length;
  const bool ok = delta::Decode(state, static_cast<Sample*>(samples), &count, data, &left);
  result[0] = static_cast<std::uint32_t>(count);
  if (!ok) {
    // Invalid code: it starts right after the last complete sample, at bit
    // BitPos of the resume byte (BitPos 8 is the next byte's first bit).
    result[1] = static_cast<std::uint32_t>(left);
    result[2] = static_cast<std::uint32_t>(left * 8 + state.BitPos);
    return 2;
  }
  if (count < capacity) {  // exhausted: the data ran out, the frame is whole
    result[1] = static_cast<std::uint32_t>(length);
    return 1;
  }
  // Completed: more samples may follow from the resume byte on.
  result[1] = static_cast<std::uint32_t>(length - left);
  return 0;
}

}  // namespace

// A scratch area of at least `bytes` bytes, growing the memory as needed; 0
// when the memory cannot grow that far. Growing detaches the caller's views
// of the memory, so they are taken again after each call.
WEB_EXPORT(web_scratch) unsigned char* web_scratch(std::size_t bytes) {
  const std::size_t base = reinterpret_cast<std::size_t>(&__heap_base);
  const std::size_t have = __builtin_wasm_memory_size(0) * kPage;
  if (bytes > SIZE_MAX - base) return nullptr;
  const std::size_t need = base + bytes;
  if (need > have) {
    const std::size_t pages = (need - have + kPage - 1) / kPage;
    if (__builtin_wasm_memory_grow(0, pages) == SIZE_MAX) return nullptr;
  }
  return &__heap_base;
}

// Starts decoding a new frame at `width` (8, 16 or 32: samples are uint8_t,
// int16_t or int32_t). Returns 0, or -1 for another width.
WEB_EXPORT(web_frame_begin) int web_frame_begin(int width) {
  session = Session{};
  switch (width) {
    case 8: session.s8 = {true, 8, 0, 0}; break;
    case 16: session.s16 = {true, 16, 0, 0}; break;
    case 32: session.s32 = {true, 32, 0, 0}; break;
    default: return -1;
  }
  session.width = width;
  return 0;
}

// Decodes up to `capacity` samples of the frame begun by web_frame_begin from
// data[0..length), continuing where the last call stopped. result[0] is the
// number of samples written. Returns
//   0 more: `capacity` samples written, result[1] bytes used up; call again
//     with the data from that byte on (the byte where decoding stopped is
//     given again: the decoder resumes inside it);
//   1 end: the data ran out, the frame is whole;
//   2 invalid code: result[2] is its bit offset from data[0] (result[1] the
//     byte in which the last complete sample ended);
//  -1 no frame begun.
WEB_EXPORT(web_frame_next)
int web_frame_next(const std::uint8_t* data, std::size_t length, void* samples, std::size_t capacity,
                   std::uint32_t* result) {
  switch (session.width) {
    case 8: return Run(session.s8, data, length, samples, capacity, result);
    case 16: return Run(session.s16, data, length, samples, capacity, result);
    case 32: return Run(session.s32, data, length, samples, capacity, result);
    default: return -1;
  }
}

// The most bytes that encoding `count` samples at `width` can take.
WEB_EXPORT(web_max_encoded_size) std::size_t web_max_encoded_size(std::size_t count, int width) {
  if (width != 8 && width != 16 && width != 32) return 0;
  return delta::MaxEncodedSize(count, width);
}

// Encodes values[0..count) (64-bit integers of any range) as one frame at
// `width` into out[0..capacity). result[0] is the number of samples encoded
// (on 2, the index of the first value the width cannot hold), result[1] the
// bytes written. Returns 0 ok, 1 output full, 2 out of range, 3 bad width.
WEB_EXPORT(web_encode)
int web_encode(const std::int64_t* values, std::size_t count, int width, std::uint8_t* out, std::size_t capacity,
               std::uint32_t* result) {
  const delta::EncodeResult r = delta::EncodeValues(values, count, width, out, capacity);
  result[0] = static_cast<std::uint32_t>(r.samples);
  result[1] = static_cast<std::uint32_t>(r.bytes);
  switch (r.status) {
    case delta::EncodeStatus::Ok: return 0;
    case delta::EncodeStatus::OutputFull: return 1;
    case delta::EncodeStatus::OutOfRange: return 2;
    case delta::EncodeStatus::NotSetUp: return 3;
  }
  return 3;
}

// Reads the codes of data[0..size) for a decoder of `width` from bit `bit`
// on: skips `skip` codes, then describes up to `max` codes in records of
// eight 64-bit fields:
//   kind (0 class, 1 escape, 2 invalid, 3 truncated), class (-1 for none;
//   for an invalid code, the class whose prefix it begins with, -1 escape,
//   -2 unknown), length in bits, bit offset, the code's bits (first most
//   significant), step, raw escape sample bits, and 0.
// Reading stops after an invalid or truncated code. Returns the number of
// records written; `*next` gets the bit offset after the last one.
WEB_EXPORT(web_read_codes)
std::size_t web_read_codes(const std::uint8_t* data, std::size_t size, std::size_t bit, int width, std::size_t skip,
                           std::size_t max, std::int64_t* records, std::size_t* next) {
  if (width < delta::kMinWidth || width > delta::kMaxWidth) return 0;
  std::size_t written = 0;
  for (;;) {
    if (skip == 0 && written == max) break;
    const delta::CodeInfo info = delta::ReadCode(data, size, bit, width);
    const bool last = info.kind == delta::CodeKind::Invalid || info.kind == delta::CodeKind::Truncated;
    if (skip > 0 && !last) {
      --skip;
      bit += info.length;
      continue;
    }
    std::int64_t* r = records + written * 8;
    r[0] = static_cast<std::int64_t>(info.kind);
    r[1] = info.cls;
    r[2] = info.length;
    r[3] = static_cast<std::int64_t>(bit);
    r[4] = static_cast<std::int64_t>(info.bits);
    r[5] = info.step;
    r[6] = static_cast<std::int64_t>(info.raw);
    r[7] = 0;
    ++written;
    bit += info.length;
    skip = 0;
    if (last) break;
  }
  *next = bit;
  return written;
}
