// Fuzz target: encoding then decoding, as the command-line tool does it.
//
// The input's first byte picks the width (8, 16 or 32) and how the frame is
// fed back to the decoder; the rest are the values, 8 bytes each, mostly
// folded into the width's range (so that long series of valid samples with
// wrap-around and escapes come up), now and then left whole (so that range
// refusals come up too).
//
// Checked: a value the width cannot hold is refused at the first such index
// with nothing written; otherwise the frame has exactly the shortest length
// the format allows, reads back as its hexadecimal text through the
// hexadecimal line reader the tool uses, and decodes to exactly the series, in one call and in calls
// split anywhere.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "delta/decoder_state.h"
#include "delta/encoder.h"
#include "delta/frame/text.h"
#include "delta/stream.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_round_trip: %s\n", what);
  std::abort();
}

template <typename Sample>
void Check(const std::vector<std::int64_t>& values, std::uint8_t split_seed) {
  constexpr int kWidth = 8 * sizeof(Sample);
  using U = std::make_unsigned_t<Sample>;
  std::vector<std::uint8_t> frame(delta::MaxEncodedSize(values.size(), kWidth) + 1, 0xA5);
  const auto r = delta::EncodeValues(values.data(), values.size(), kWidth, frame.data(), frame.size() - 1);
  std::size_t first_bad = values.size();
  for (std::size_t i = 0; i < values.size(); ++i)
    if (!delta::FitsWidth(values[i], kWidth)) {
      first_bad = i;
      break;
    }
  if (first_bad != values.size()) {
    if (r.status != delta::EncodeStatus::OutOfRange || r.samples != first_bad || r.bytes != 0)
      Fail("an out-of-range value is not refused at its index");
    return;
  }
  if (r.status != delta::EncodeStatus::Ok) Fail("a valid series is not encoded");
  if (frame[frame.size() - 1] != 0xA5) Fail("written past the output area");
  // The shortest length: every sample's shortest code, padded to a byte.
  std::size_t bits = 0;
  U previous = 0;
  for (auto v : values) {
    bits += static_cast<std::size_t>(delta::ShortestCode(previous, static_cast<U>(v), kWidth).length);
    previous = static_cast<U>(v);
  }
  if (r.bytes != (bits + 7) / 8) Fail("the frame is not the shortest");
  frame.resize(r.bytes);

  // Through the hexadecimal text and its line reader.
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex = "0x";
  for (auto b : frame) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 15]);
  }
  std::vector<std::uint8_t> bytes(hex.size() / 2 + 1);
  delta::frame::HexLine::Report report{};
  if (delta::frame::ParseHexLine(hex.data(), hex.size(), bytes.data(), &report) != delta::frame::LineKind::Data)
    Fail("the frame's text does not read back");
  bytes.resize(static_cast<std::size_t>(report.bytes));
  if (bytes != frame) Fail("the frame's text does not read back");

  // One call over the whole frame: exactly the series, ended by the data.
  std::vector<Sample> samples(values.size() + 8);
  {
    delta::DecoderState<Sample> state{true, static_cast<std::uint8_t>(kWidth), Sample{0}, 0};
    std::size_t count = samples.size();
    std::size_t length = frame.size();
    if (!delta::Decode(state, samples.data(), &count, frame.data(), &length) || count != values.size())
      Fail("the whole frame does not decode to its series");
    for (std::size_t i = 0; i < count; ++i)
      if (static_cast<std::int64_t>(samples[i]) != values[i]) Fail("a sample differs");
  }
  // Calls of a few samples each, continuing from the resume byte.
  {
    delta::DecoderState<Sample> state{true, static_cast<std::uint8_t>(kWidth), Sample{0}, 0};
    std::size_t done = 0, at = 0;
    const std::size_t step = 1 + split_seed % 7;
    while (done < values.size()) {
      std::size_t count = std::min(step, values.size() - done);
      std::size_t length = frame.size() - at;
      const std::size_t wanted = count;
      if (!delta::Decode(state, samples.data() + done, &count, frame.data() + at, &length) || count != wanted)
        Fail("a split decode stops early");
      done += count;
      at = frame.size() - length;
    }
    for (std::size_t i = 0; i < done; ++i)
      if (static_cast<std::int64_t>(samples[i]) != values[i]) Fail("a split decode differs");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t control = data[0];
  const int width = (control & 3) == 0 ? 8 : (control & 3) == 1 ? 16 : 32;
  std::vector<std::int64_t> values;
  for (std::size_t at = 1; at + 8 <= size; at += 8) {
    std::uint64_t raw;
    std::memcpy(&raw, data + at, 8);
    std::int64_t v = static_cast<std::int64_t>(raw);
    // Mostly a sample of the width (its sign-extended or unsigned reading).
    if ((raw >> 60) != 0xF) {
      if (width == 8) v = static_cast<std::uint8_t>(raw);
      else if (width == 16) v = static_cast<std::int16_t>(static_cast<std::uint16_t>(raw));
      else v = static_cast<std::int32_t>(static_cast<std::uint32_t>(raw));
    }
    values.push_back(v);
  }
  if (width == 8) Check<std::uint8_t>(values, control >> 2);
  else if (width == 16) Check<std::int16_t>(values, control >> 2);
  else Check<std::int32_t>(values, control >> 2);
  return 0;
}
