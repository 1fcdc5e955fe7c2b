// The codec core as a WebAssembly module: plain C functions over caller
// buffers in the module's memory. The page's JavaScript only moves bytes in
// and out; every decision about the format is taken by the core.
//
// Built without any C or C++ library (no allocation, no libc): the few
// memory routines the compiler may call are defined below, and the memory
// the caller fills is one growable scratch area past the module's own data.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "delta/code_reader.h"
#include "delta/encoder.h"
#include "delta/frame/container.h"
#include "delta/frame/outcome.h"
#include "delta/frame/stream.h"
#include "delta/frame/text.h"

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

// The module's state between calls. An instance reads one input at a time
// (every worker and every page has its own instance): one stream being
// decoded, one line of hexadecimal text being fed, one file being split.
// All of them are constant-initialised: nothing runs before the first call.
constinit std::optional<delta::frame::StreamDecoder<std::uint8_t>> stream8;
constinit std::optional<delta::frame::StreamDecoder<std::int16_t>> stream16;
constinit std::optional<delta::frame::StreamDecoder<std::int32_t>> stream32;
constinit int stream_width = 0;
constinit delta::frame::HexLine hex_line;
constinit delta::frame::ContainerSplitter splitter;

int OutcomeCode(delta::frame::Outcome outcome) { return static_cast<int>(outcome); }

// result: samples, bit, bits_left, full.
int PutResult(const delta::frame::Result& r, std::uint64_t* result) {
  result[0] = r.samples;
  result[1] = r.bit;
  result[2] = r.bits_left;
  result[3] = r.full ? 1 : 0;
  return OutcomeCode(r.outcome);
}

template <typename Sample>
int DecodeStep(delta::frame::StreamDecoder<Sample>& decoder, void* samples, std::size_t capacity,
               const std::uint8_t* data, std::size_t size, std::uint64_t* result) {
  const delta::frame::StepResult r = decoder.Decode(static_cast<Sample*>(samples), capacity, data, size);
  result[0] = r.samples;
  result[1] = r.consumed;
  return static_cast<int>(r.step);
}

}  // namespace

// A scratch area of at least `bytes` bytes, growing the memory as needed; 0
// when the memory cannot grow that far. It always starts at the same
// address, and growing keeps its contents; growing detaches the caller's
// views of the memory, so they are taken again after each call.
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

// The word for outcome 0, 1, 2 ("ok", "truncated", "invalid"), NUL-terminated.
WEB_EXPORT(web_outcome_name) const char* web_outcome_name(int outcome) {
  return delta::frame::OutcomeName(static_cast<delta::frame::Outcome>(outcome));
}

// Decodes the whole frame data[0..size) at `width` (8, 16, 32: samples are
// uint8_t, int16_t, int32_t) into samples[0..capacity) and classifies its
// end. result (4 x uint64): samples kept, bit, bits left, full (the area
// filled before the frame's end). Returns the outcome (0 ok, 1 truncated,
// 2 invalid), or -1 for another width.
WEB_EXPORT(web_frame_decode)
int web_frame_decode(const std::uint8_t* data, std::size_t size, int width, void* samples, std::size_t capacity,
                     std::uint64_t* result) {
  using delta::frame::DecodeFrame;
  switch (width) {
    case 8: return PutResult(DecodeFrame(data, size, static_cast<std::uint8_t*>(samples), capacity, 8), result);
    case 16: return PutResult(DecodeFrame(data, size, static_cast<std::int16_t*>(samples), capacity, 16), result);
    case 32: return PutResult(DecodeFrame(data, size, static_cast<std::int32_t*>(samples), capacity, 32), result);
    default: return -1;
  }
}

// Starts a frame whose bytes come in pieces, at `width`. Returns 0, or -1 for
// another width.
WEB_EXPORT(web_stream_begin) int web_stream_begin(int width) {
  switch (width) {
    case 8: stream8.emplace(8); break;
    case 16: stream16.emplace(16); break;
    case 32: stream32.emplace(32); break;
    default: stream_width = 0; return -1;
  }
  stream_width = width;
  return 0;
}

// Decodes up to `capacity` samples of the stream from data[0..size).
// result (2 x uint64): samples written, bytes consumed (the next call starts
// right after them; no byte is passed twice). Returns 0 Full (call again),
// 1 NeedData (pass the next piece, or at the data's end call web_stream_finish),
// 2 Invalid, or -1 when no stream was begun. At the data's end, call with
// size 0 until it returns NeedData before finishing.
WEB_EXPORT(web_stream_decode)
int web_stream_decode(void* samples, std::size_t capacity, const std::uint8_t* data, std::size_t size,
                      std::uint64_t* result) {
  switch (stream_width) {
    case 8: return DecodeStep(*stream8, samples, capacity, data, size, result);
    case 16: return DecodeStep(*stream16, samples, capacity, data, size, result);
    case 32: return DecodeStep(*stream32, samples, capacity, data, size, result);
    default: return -1;
  }
}

// The stream's data has ended: how the frame ends, as web_frame_decode tells
// it for the whole frame (result as there). Returns the outcome, or -1 when
// no stream was begun.
WEB_EXPORT(web_stream_finish) int web_stream_finish(std::uint64_t* result) {
  switch (stream_width) {
    case 8: return PutResult(stream8->Finish(), result);
    case 16: return PutResult(stream16->Finish(), result);
    case 32: return PutResult(stream32->Finish(), result);
    default: return -1;
  }
}

// Forgets any line of hexadecimal text being fed.
WEB_EXPORT(web_hex_begin) void web_hex_begin() { hex_line = delta::frame::HexLine(); }

// Feeds the next `size` characters of a line of hexadecimal text (no line
// end among them); the bytes they complete go to out, which has room for
// size / 2 + 1. Returns how many.
WEB_EXPORT(web_hex_feed) std::size_t web_hex_feed(const char* text, std::size_t size, std::uint8_t* out) {
  return hex_line.Feed(text, size, out);
}

// 1 once the line being fed is known to be wrong (the rest of it is ignored).
WEB_EXPORT(web_hex_failing) int web_hex_failing() { return hex_line.Failing() ? 1 : 0; }

// The line has ended. report (4 x uint64): error (0 none, 1 not a
// hexadecimal digit, 2 blank inside a pair, 3 odd digit), its column from 1,
// the character, the frame's length in bytes. Returns 0 a frame, 1 not a
// frame (blank or comment), 2 a frame whose text is wrong.
WEB_EXPORT(web_hex_end) int web_hex_end(std::uint64_t* report) {
  const delta::frame::LineKind kind = hex_line.End();
  const delta::frame::HexLine::Report& r = hex_line.Last();
  report[0] = static_cast<std::uint64_t>(r.error);
  report[1] = r.column;
  report[2] = static_cast<unsigned char>(r.character);
  report[3] = r.bytes;
  return static_cast<int>(kind);
}

// Reads one line of integers (text[0..size), no line end) into values, which
// has room for (size + 1) / 2 of them. report (5 x uint64): values read,
// error (0 none, 1 not an integer, 2 beyond 64 bits, 3 empty value, 4 a
// separator ends the line), its column from 1, and the token it names as
// text[begin..end). Returns 0 a series, 1 not one (blank or comment), 2 an
// error.
WEB_EXPORT(web_series_parse)
int web_series_parse(const char* text, std::size_t size, std::int64_t* values, std::uint64_t* report) {
  const delta::frame::SeriesReport r = delta::frame::ParseSeriesLine(text, size, values);
  report[0] = r.count;
  report[1] = static_cast<std::uint64_t>(r.error);
  report[2] = r.column;
  report[3] = r.token_begin;
  report[4] = r.token_end;
  return static_cast<int>(r.kind);
}

// Starts splitting a new binary file.
WEB_EXPORT(web_container_begin) void web_container_begin() { splitter = delta::frame::ContainerSplitter(); }

// Splits the file's bytes not yet used, data[0..size). out (6 x uint64):
// bytes used, frame number, frame length, width, header check (2 cut short,
// 3 version, 4 width, 5 reserved bytes), 1 when a frame's length is bad.
// Returns the event: 0 need data, 1 plain (the whole file is one frame),
// 2 header, 3 frame start, 4 frame bytes (data[0..used)), 5 frame end,
// 6 error.
WEB_EXPORT(web_container_next)
int web_container_next(const std::uint8_t* data, std::size_t size, std::uint64_t* out) {
  const delta::frame::ContainerSplitter::Split s = splitter.Next(data, size);
  out[0] = s.used;
  out[1] = s.frame;
  out[2] = s.length;
  out[3] = static_cast<std::uint64_t>(s.width);
  out[4] = static_cast<std::uint64_t>(s.check);
  out[5] = s.prefix == delta::frame::PrefixCheck::Bad ? 1 : 0;
  return static_cast<int>(s.event);
}

// How the file ended, once web_container_next said it needs data at the
// file's end with `unused` bytes left: 0 whole, 1 plain frame, 2 cut in the
// header, 3 cut in frame (frames + 1)'s length, 4 cut in frame `frames`
// (truncated), 5 failed. out[0] gets the number of frames begun.
WEB_EXPORT(web_container_finish) int web_container_finish(std::size_t unused, std::uint64_t* out) {
  out[0] = splitter.Frames();
  return static_cast<int>(splitter.Finish(unused));
}

// Writes the 8 bytes of a container header for `width`-bit frames. Returns
// 8, or 0 for another width.
WEB_EXPORT(web_container_header) std::size_t web_container_header(std::uint8_t* out, int width) {
  if (!delta::frame::ValidWidth(width)) return 0;
  delta::frame::WriteContainerHeader(out, width);
  return delta::frame::kContainerHeaderSize;
}

// Writes the length prefix of a frame of `length` bytes (out has room for
// 10); returns its size.
WEB_EXPORT(web_frame_length) std::size_t web_frame_length(std::uint64_t length, std::uint8_t* out) {
  return delta::frame::WriteFrameLength(length, out);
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
