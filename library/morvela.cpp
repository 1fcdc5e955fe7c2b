// Morvela's three exports over the library-wide decoder.
//
// The library-wide decoder is one decoder per process: the active width and
// one stream decoder per sample type. All of it lives in static storage that
// is constant-initialised to zero when the library is loaded (no constructor
// runs, nothing is registered for destruction), so every load starts with no
// width selected and unloading needs no clean-up.
#include "Morvela.h"

#include <cstdint>
#include <type_traits>

#include "delta/delta_decoder.h"

// The definitions below must match the function-pointer types that hosts bind
// through.
static_assert(std::is_same_v<decltype(&bFMorvelaInitialization), MorvelaInitializationFn>);
static_assert(std::is_same_v<decltype(&bFMorvelaUnZip), MorvelaUnZipFn>);
static_assert(std::is_same_v<decltype(&bFMorvelaFinalization), MorvelaFinalizationFn>);

namespace {

// 0 while no width is selected; otherwise 8, 16 or 32, and the decoder of that
// width is the one set up. Internal linkage keeps all of it out of the
// library's dynamic symbol table.
constinit std::uint8_t ActiveWidth = 0;
constinit TDeltaDecoder<std::uint8_t> Decoder8{};
constinit TDeltaDecoder<std::int16_t> Decoder16{};
constinit TDeltaDecoder<std::int32_t> Decoder32{};

constexpr std::uint8_t AsByte(bool result) { return result ? 1 : 0; }

}  // namespace

extern "C" {

MORVELA_API std::uint8_t MORVELA_CALL bFMorvelaInitialization(std::uint8_t width) {
  bool result = false;
  switch (width) {
    case 8: result = Decoder8.Initialization(width); break;
    case 16: result = Decoder16.Initialization(width); break;
    case 32: result = Decoder32.Initialization(width); break;
    default: return 0;  // unsupported: the active width, if any, stays as it was
  }
  ActiveWidth = width;
  return AsByte(result);
}

MORVELA_API std::uint8_t MORVELA_CALL bFMorvelaUnZip(void* samples, std::uint16_t* count, const std::uint8_t* data,
                                                     std::uint16_t* length) {
  switch (ActiveWidth) {
    case 8: return AsByte(Decoder8.UnZip(static_cast<std::uint8_t*>(samples), count, data, length));
    case 16: return AsByte(Decoder16.UnZip(static_cast<std::int16_t*>(samples), count, data, length));
    case 32: return AsByte(Decoder32.UnZip(static_cast<std::int32_t*>(samples), count, data, length));
    default: return 0;  // no width selected: nothing is read or written
  }
}

MORVELA_API std::uint8_t MORVELA_CALL bFMorvelaFinalization(void) {
  bool result = false;
  switch (ActiveWidth) {
    case 8: result = Decoder8.Finalization(); break;
    case 16: result = Decoder16.Finalization(); break;
    case 32: result = Decoder32.Finalization(); break;
    default: return 0;
  }
  ActiveWidth = 0;
  return AsByte(result);
}

}  // extern "C"
