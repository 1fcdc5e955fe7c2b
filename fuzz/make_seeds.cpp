// Writes the seed corpora of the fuzz targets into <folder>/decoder,
// <folder>/library and <folder>/conversions (the folders must exist):
// hand-checked streams with each outcome, series written by the test-only
// encoder at each width fed in several calls, the call sequences that the
// library's rules single out, and texts for the conversions. Run it again
// only when an input layout (decoder_case.h, library_script.h,
// fuzz_conversions.cpp) changes; the files are committed.
#include <cstdint>
#include <cstdio>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "decoder_case.h"
#include "delta_encoder.h"
#include "library_script.h"

namespace {

using delta::fuzzing::CallPlan;
using delta::fuzzing::DecoderCase;
using delta::fuzzing::LibraryScript;

bool Write(const std::string& folder, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const std::string path = folder + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// sample_type 0, 1, 2: unsigned 8-bit, signed 16-bit, signed 32-bit, at their own width.
DecoderCase Make(std::uint8_t sample_type, std::vector<std::uint8_t> stream, std::vector<CallPlan> calls) {
  DecoderCase c;
  c.sample_type = sample_type;
  c.stream = std::move(stream);
  c.calls = std::move(calls);
  return c;
}

template <typename Sample>
DecoderCase Series(std::uint8_t sample_type, int width, std::uint32_t seed) {
  const auto series =
      delta::testing::MakeSeries<Sample>(delta::testing::SeriesKind::Mixed, 300, seed, static_cast<int>(sizeof(Sample) * 8));
  const auto encoded = delta::testing::Encode(series, width);
  const auto size = static_cast<std::uint16_t>(encoded.bytes.size());
  // Three calls: 100 samples from a third of the bytes, 150 with the next
  // third, then everything left and more samples than the stream holds.
  return Make(sample_type, encoded.bytes,
              {{100, static_cast<std::uint16_t>(size / 3)},
               {150, static_cast<std::uint16_t>(size / 3)},
               {0xFFFF, static_cast<std::uint16_t>(size)}});
}


template <typename Sample>
std::vector<std::uint8_t> EncodedSeries(int width, std::uint32_t seed) {
  const auto series = delta::testing::MakeSeries<Sample>(delta::testing::SeriesKind::Mixed, 200, seed, width);
  return delta::testing::Encode(series, width).bytes;
}

std::vector<std::pair<std::string, LibraryScript>> LibrarySeeds() {
  const std::vector<std::uint8_t> frame{0x15, 0x16, 0x7A, 0x81, 0x92, 0x06};
  std::vector<std::pair<std::string, LibraryScript>> seeds;
  // Fresh: no width; UnZip through guard pointers, then through real buffers.
  seeds.push_back({"no-width", LibraryScript{}.UnZip(5, {0x15, 0x16, 0x7A})
                                   .UnZip(5, {0x15, 0x16, 0x7A}, LibraryScript::kRealBuffers)
                                   .Finalization()});
  // Unsupported widths before and during a stream.
  seeds.push_back({"bad-widths", LibraryScript{}.Initialization(0).Initialization(12).UnZip(2, frame)
                                     .Initialization(16).UnZip(2, frame).Initialization(24)
                                     .UnZip(5, {}, LibraryScript::kContinue)});
  // A stream resumed over calls, then Finalization and calls after it.
  seeds.push_back({"finalize", LibraryScript{}.Initialization(8).UnZip(2, frame)
                                   .UnZip(5, {}, LibraryScript::kContinue).Finalization().Finalization()
                                   .UnZip(3, frame, LibraryScript::kRealBuffers).Initialization(16).UnZip(7, frame)});
  // Switching widths in the middle of a stream.
  seeds.push_back({"switch", LibraryScript{}.Initialization(8).UnZip(3, frame).Initialization(32)
                                 .UnZip(7, frame).Initialization(8).UnZip(0, frame)});
  // The largest count and length: the bytes repeat to fill 65535.
  seeds.push_back({"largest", LibraryScript{}.Initialization(32).UnZip(LibraryScript::kLarge, {0xFF, 0x2A, 0x1D}, 0, LibraryScript::kLarge)
                                  .Initialization(8).UnZip(LibraryScript::kLarge, {}, LibraryScript::kZeroFill, LibraryScript::kLarge)});
  // Encoded series at each width, each fed in three calls that resume.
  const std::vector<std::uint8_t> s8 = EncodedSeries<std::uint8_t>(8, 5);
  const std::vector<std::uint8_t> s16 = EncodedSeries<std::int16_t>(16, 6);
  const std::vector<std::uint8_t> s32 = EncodedSeries<std::int32_t>(32, 7);
  for (const auto& [name, width, bytes] :
       {std::tuple{"series-8", 8, s8}, std::tuple{"series-16", 16, s16}, std::tuple{"series-32", 32, s32}}) {
    const std::size_t third = bytes.size() / 3;
    const std::vector<std::uint8_t> a(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(third));
    const std::vector<std::uint8_t> b(bytes.begin() + static_cast<std::ptrdiff_t>(third),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(2 * third));
    const std::vector<std::uint8_t> c(bytes.begin() + static_cast<std::ptrdiff_t>(2 * third), bytes.end());
    seeds.push_back({name, LibraryScript{}.Initialization(width).UnZip(60, a).UnZip(70, b, LibraryScript::kContinue)
                               .UnZip(500, c, LibraryScript::kContinue)});
  }
  return seeds;
}

// Texts for fuzz_conversions: a first byte with bit 0 clear reads the rest as
// characters (bytes 0x80-0xEF pick non-ASCII ones), with bit 0 set takes the
// rest as raw bytes; bit 1 gives the output step its full text area.
std::vector<std::pair<std::string, std::string>> ConversionSeeds() {
  std::string longest(1, '\0');
  for (int i = 0; i < 193; ++i) longest += "A5";  // one pair more than the area holds
  return {
      {"pairs", std::string(1, '\0') + "2A1Dff06"},
      {"odd", std::string(1, '\0') + "FFF"},
      {"space", std::string(1, '\0') + "FF FF"},
      {"prefix", std::string(1, '\0') + "0x12"},
      {"accent", std::string(1, '\0') + "\x80" "1FF"},
      {"area-full", std::string(1, '\0') + std::string(384, 'f')},
      {"too-long", longest},
      {"raw-utf8", std::string(1, '\1') + "AB\xC3\xA9" "1\xE2\x80\xAF"},
      {"raw-broken", std::string(1, '\1') + "12\xC3\xFF\xF0\x9F"},
      // The test client's 64 bytes: one pair more (cut), and a full area
      // followed by a pair that is no byte, with the full output text area.
      {"client-cut", std::string(1, '\1') + std::string(130, 'F')},
      {"client-full", std::string(1, '\3') + std::string(128, '0') + "G1"},
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus root folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/decoder";
  std::vector<std::pair<std::string, DecoderCase>> seeds;

  // Steps +1, +2, -3 at each width, in one call.
  for (std::uint8_t t = 0; t < 3; ++t)
    seeds.push_back({"steps-" + std::to_string(8 << t), Make(t, {0x2A, 0x1D}, {{3, 2}})});
  // Seven samples split after the second: completed, then completed again.
  seeds.push_back({"split-8", Make(0, {0x15, 0x16, 0x7A, 0x81, 0x92, 0x06}, {{2, 2}, {5, 4}})});
  // Three samples, then an invalid code.
  seeds.push_back({"invalid-8", Make(0, {0x24, 0x49, 0x02, 0x00}, {{5, 4}})});
  // Four samples ending on a byte boundary, then a fresh call with BitPos 8.
  seeds.push_back({"byte-end-8", Make(0, {0xFF, 0x00, 0x00, 0xFF, 0x03}, {{4, 3}, {2, 2}})});
  // Escape codes carrying the most negative sample at 16 and 32 bits.
  seeds.push_back({"escape-16", Make(1, {0x19, 0x00, 0xD0, 0x00}, {{2, 4}})});
  seeds.push_back({"escape-32", Make(2, {0x19, 0x00, 0x00, 0x00, 0xD0, 0x00}, {{2, 6}})});
  // 26 zero bits: +65536 at 32 bits, then exhausted.
  seeds.push_back({"zeros-32", Make(2, {0x00, 0x00, 0x00, 0x00, 0x00}, {{2, 5}})});

  // Series from the encoder at each width, and at a width that is not the
  // sample type's own (12 bits into 16-bit samples).
  seeds.push_back({"series-8", Series<std::uint8_t>(0, 8, 1)});
  seeds.push_back({"series-16", Series<std::int16_t>(1, 16, 2)});
  seeds.push_back({"series-32", Series<std::int32_t>(2, 32, 3)});
  DecoderCase w12 = Series<std::int16_t>(1, 12, 4);
  w12.width_selector = 128 + 4;  // width 12
  w12.previous = 0;
  seeds.push_back({"series-w12", w12});
  // A stream that starts mid-byte from a non-zero Previous, after a refusal check.
  DecoderCase mid = Make(0, {0xFC, 0x2A, 0x1D}, {{3, 3}});
  mid.bit_pos = 2;
  mid.previous = 200;
  mid.check_not_set_up = true;
  seeds.push_back({"mid-byte-8", mid});

  for (const auto& [name, c] : seeds) {
    if (!Write(folder, name, c.Serialize())) {
      std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), name.c_str());
      return 1;
    }
  }
  const std::string library_folder = std::string(argv[1]) + "/library";
  const auto library_seeds = LibrarySeeds();
  for (const auto& [name, script] : library_seeds) {
    if (!Write(library_folder, name, script.bytes)) {
      std::fprintf(stderr, "cannot write %s/%s\n", library_folder.c_str(), name.c_str());
      return 1;
    }
  }
  const std::string conversions_folder = std::string(argv[1]) + "/conversions";
  const auto conversion_seeds = ConversionSeeds();
  for (const auto& [name, text] : conversion_seeds) {
    if (!Write(conversions_folder, name, std::vector<std::uint8_t>(text.begin(), text.end()))) {
      std::fprintf(stderr, "cannot write %s/%s\n", conversions_folder.c_str(), name.c_str());
      return 1;
    }
  }
  std::printf("%zu decoder, %zu library and %zu conversion seeds written\n", seeds.size(), library_seeds.size(),
              conversion_seeds.size());
  return 0;
}
