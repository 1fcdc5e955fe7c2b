// One frame decoded on several threads, behind a boundary that lets no
// exception through: the rest of the library is built without exceptions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "delta/decoder_state.h"

namespace morvela_codec_detail {

// delta::DecodeThreaded on `threads` threads (0: one per core). It falls back
// to one thread when threads cannot start or memory runs out; it never throws.
bool DecodeThreaded(delta::DecoderState<std::uint8_t>& state, std::uint8_t* samples, std::size_t* count,
                    const std::uint8_t* data, std::size_t* length, unsigned threads) noexcept;
bool DecodeThreaded(delta::DecoderState<std::int16_t>& state, std::int16_t* samples, std::size_t* count,
                    const std::uint8_t* data, std::size_t* length, unsigned threads) noexcept;
bool DecodeThreaded(delta::DecoderState<std::int32_t>& state, std::int32_t* samples, std::size_t* count,
                    const std::uint8_t* data, std::size_t* length, unsigned threads) noexcept;

}  // namespace morvela_codec_detail
