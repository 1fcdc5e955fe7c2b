// Decoding on several threads, with exactly the one-thread results:
//   DecodeThreaded  one stream, continuing a DecoderState: delta::Decode's
//                   result, counters, samples and state;
//   DecodeFrame     one whole frame: delta::frame::DecodeFrame's Result;
//   DecodeFrames    many frames, each on one thread, results in input order.
// `threads` is a request: it goes through ThreadCount (0: one per core, at
// most kMaxThreads). The calling thread decodes too, so a thread that cannot
// be started only costs speed, and memory that cannot be had makes the call
// run on the calling thread alone: nothing here throws or fails.
#pragma once

#include <cstddef>
#include <cstdint>

#include "delta/decoder_state.h"
#include "delta/frame/outcome.h"
#include "delta/threads/count.h"

namespace delta::threads {

// Bytes per chunk of one stream cut among threads: a chunk's samples stay in
// a core's own cache until they are placed, and the walk that finds where
// the codes of a chunk begin costs a few per cent of its decoding. Tests
// pass much smaller chunks to take every way of joining them.
inline constexpr std::size_t kChunkBytes = 65536;

// Decodes up to *count samples from the *length bytes at `data`, continuing
// the stream in `state` (set up, any width 8..32 that fits Sample), on up to
// ThreadCount(threads) threads in chunks of `chunk_bytes` (0 counts as 1).
// Results, counters, samples and state exactly as delta::Decode gives them.
bool DecodeThreaded(DecoderState<std::uint8_t>& state, std::uint8_t* samples, std::size_t* count,
                    const std::uint8_t* data, std::size_t* length, unsigned threads,
                    std::size_t chunk_bytes = kChunkBytes) noexcept;
bool DecodeThreaded(DecoderState<std::int16_t>& state, std::int16_t* samples, std::size_t* count,
                    const std::uint8_t* data, std::size_t* length, unsigned threads,
                    std::size_t chunk_bytes = kChunkBytes) noexcept;
bool DecodeThreaded(DecoderState<std::int32_t>& state, std::int32_t* samples, std::size_t* count,
                    const std::uint8_t* data, std::size_t* length, unsigned threads,
                    std::size_t chunk_bytes = kChunkBytes) noexcept;

// Decodes the frame data[0 .. size) into up to `capacity` samples of `width`
// bits on up to ThreadCount(threads) threads: the same Result (outcome,
// samples, bit, bits_left, full) and samples as delta::frame::DecodeFrame.
frame::Result DecodeFrame(const std::uint8_t* data, std::size_t size, std::uint8_t* samples, std::size_t capacity,
                          unsigned threads, std::size_t chunk_bytes = kChunkBytes, int width = 8) noexcept;
frame::Result DecodeFrame(const std::uint8_t* data, std::size_t size, std::int16_t* samples, std::size_t capacity,
                          unsigned threads, std::size_t chunk_bytes = kChunkBytes, int width = 16) noexcept;
frame::Result DecodeFrame(const std::uint8_t* data, std::size_t size, std::int32_t* samples, std::size_t capacity,
                          unsigned threads, std::size_t chunk_bytes = kChunkBytes, int width = 32) noexcept;

// One frame's bytes.
struct FrameRef {
  const std::uint8_t* data;
  std::size_t size;
};

// Decodes frames[0 .. count) as delta::frame::DecodeFrame does, each on one
// thread: frame i into samples[offsets[i] .. offsets[i + 1]) (so `offsets`
// holds count + 1 non-decreasing entries, and a frame's capacity is the gap
// to the next one; delta::frame::Bound(size) always holds a whole frame),
// its Result into results[i]. Threads take runs of consecutive frames in
// turn; a thread is started for every few tens of KiB of input at most.
void DecodeFrames(const FrameRef* frames, std::size_t count, std::uint8_t* samples, const std::size_t* offsets,
                  frame::Result* results, unsigned threads, int width = 8) noexcept;
void DecodeFrames(const FrameRef* frames, std::size_t count, std::int16_t* samples, const std::size_t* offsets,
                  frame::Result* results, unsigned threads, int width = 16) noexcept;
void DecodeFrames(const FrameRef* frames, std::size_t count, std::int32_t* samples, const std::size_t* offsets,
                  frame::Result* results, unsigned threads, int width = 32) noexcept;

}  // namespace delta::threads
