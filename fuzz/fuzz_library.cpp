// Fuzz target: the library's three exports, called in any order with any
// width, counts and lengths from 0 to 65535, against a model of the
// library-wide decoder (the active width and one decoder state per sample
// type, driven by the bit-by-bit reference delta::UnZipStraightforward).
//
// The library's source is compiled into this program, so its one
// library-wide decoder lives here; every input starts by finalising it, which
// brings it back to "no width selected" as after a fresh load.
//
// Buffers: the input bytes are read-only and end at a guard page; the samples
// array holds exactly the wanted count of the active width's element type and
// ends at a guard page. With no width selected the four pointers point into a
// guard page (the library must not even read them), or, on request, at real
// buffers that must come back untouched.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Morvela.h"
#include "delta/decoder_state.h"
#include "delta/straightforward.h"
#include "guarded_buffer.h"
#include "library_script.h"

namespace {

using delta::fuzzing::LibraryScript;
using delta::testing::GuardedBuffer;

constexpr std::size_t kMaxCount = 65535;
constexpr std::uint8_t kFill = 0xA5;
constexpr std::size_t kMaxOps = 64;

[[noreturn]] void Fail(const char* what, std::size_t op) {
  std::fprintf(stderr, "fuzz_library: %s (operation %zu)\n", what, op);
  std::abort();
}

GuardedBuffer& InputArea() {
  static GuardedBuffer buffer(kMaxCount, GuardedBuffer::Access::ReadOnly);
  return buffer;
}
GuardedBuffer& LibrarySamples() {
  static GuardedBuffer buffer(kMaxCount * 4);
  return buffer;
}
GuardedBuffer& ModelSamples() {
  static GuardedBuffer buffer(kMaxCount * 4);
  return buffer;
}

// What the three exports must do, stated with the reference decoder.
class Model {
 public:
  int active() const { return active_; }

  std::uint8_t Initialization(std::uint8_t width) {
    switch (width) {
      case 8: d8_ = Fresh<std::uint8_t>(width); break;
      case 16: d16_ = Fresh<std::int16_t>(width); break;
      case 32: d32_ = Fresh<std::int32_t>(width); break;
      default: return 0;
    }
    active_ = width;
    return 1;
  }

  std::uint8_t UnZip(void* samples, std::uint16_t* count, const std::uint8_t* data, std::uint16_t* length) {
    switch (active_) {
      case 8: return delta::UnZipStraightforward(d8_, static_cast<std::uint8_t*>(samples), count, data, length);
      case 16: return delta::UnZipStraightforward(d16_, static_cast<std::int16_t*>(samples), count, data, length);
      case 32: return delta::UnZipStraightforward(d32_, static_cast<std::int32_t*>(samples), count, data, length);
      default: return 0;
    }
  }

  std::uint8_t Finalization() {
    if (active_ == 0) return 0;
    active_ = 0;
    return 1;
  }

 private:
  template <typename Sample>
  static delta::DecoderState<Sample> Fresh(std::uint8_t width) {
    return {true, width, Sample{0}, 0};
  }

  int active_ = 0;
  delta::DecoderState<std::uint8_t> d8_{};
  delta::DecoderState<std::int16_t> d16_{};
  delta::DecoderState<std::int32_t> d32_{};
};

class Script {
 public:
  Script(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint16_t Word() {
    const unsigned lo = Byte();
    return static_cast<std::uint16_t>(lo | (unsigned{Byte()} << 8));
  }
  // Appends n stream bytes: as many as the script holds, then those repeated
  // (or `fill` when there are none).
  void Take(std::size_t n, std::uint8_t fill, std::vector<std::uint8_t>& out) {
    const std::size_t from = out.size();
    const std::size_t taken = std::min(n, size_ - std::min(at_, size_));
    out.insert(out.end(), data_ + at_, data_ + at_ + taken);
    at_ += taken;
    for (std::size_t i = taken; i < n; ++i) out.push_back(taken == 0 ? fill : out[from + i % taken]);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

std::size_t ElementSize(int width) { return width == 32 ? 4 : width == 16 ? 2 : 1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  bFMorvelaFinalization();  // back to "no width selected"
  Model model;
  Script script(input, size);
  std::vector<std::uint8_t> leftover;  // bytes from the resume byte of the last completed call
  std::vector<std::uint8_t> stream;

  for (std::size_t op = 0; op < kMaxOps && !script.done(); ++op) {
    const std::uint8_t o = script.Byte();
    switch (o % 4) {
      case LibraryScript::kInitialization: {
        const std::uint8_t b = script.Byte();
        const std::uint8_t width = b < 0xC0 ? static_cast<std::uint8_t>(8 << (b % 3)) : script.Byte();
        const std::uint8_t expected = model.Initialization(width);
        if (bFMorvelaInitialization(width) != expected) Fail("Initialization: result differs", op);
        leftover.clear();
        break;
      }
      case LibraryScript::kFinalization: {
        if (bFMorvelaFinalization() != model.Finalization()) Fail("Finalization: result differs", op);
        leftover.clear();
        break;
      }
      default: {
        const unsigned wanted = LibraryScript::Wanted(script.Word());
        const unsigned fresh = LibraryScript::NewBytes(script.Word());
        stream.clear();
        if ((o & LibraryScript::kContinue) != 0) stream = leftover;
        script.Take(fresh, (o & LibraryScript::kZeroFill) != 0 ? 0x00 : 0xFF, stream);
        if (stream.size() > kMaxCount) stream.resize(kMaxCount);
        const std::size_t length_in = stream.size();

        GuardedBuffer& area = InputArea();
        const std::uint8_t* data = area.CopyToTail(stream.data(), length_in);

        if (model.active() == 0 && (o & LibraryScript::kRealBuffers) == 0) {
          // Nothing may be read or written through any of the four pointers.
          auto* guard = const_cast<std::uint8_t*>(area.Tail<std::uint8_t>(0));
          if (bFMorvelaUnZip(guard, reinterpret_cast<std::uint16_t*>(guard), data + length_in,
                             reinterpret_cast<std::uint16_t*>(guard)) != 0)
            Fail("UnZip with no width: result is not 0", op);
          leftover.clear();
          break;
        }

        const std::size_t element = ElementSize(model.active());
        auto* out = LibrarySamples().Tail<std::uint8_t>(wanted * element);
        auto* ref = ModelSamples().Tail<std::uint8_t>(wanted * element);
        std::memset(out, kFill, wanted * element);
        std::memset(ref, kFill, wanted * element);
        std::uint16_t count = static_cast<std::uint16_t>(wanted);
        std::uint16_t length = static_cast<std::uint16_t>(length_in);
        std::uint16_t ref_count = count;
        std::uint16_t ref_length = length;
        const std::uint8_t result = bFMorvelaUnZip(out, &count, data, &length);
        const std::uint8_t ref_result = model.UnZip(ref, &ref_count, data, &ref_length);
        if (result != ref_result) Fail(result > 1 ? "UnZip: result is neither 0 nor 1" : "UnZip: results differ", op);
        if (count != ref_count) Fail("UnZip: counts differ", op);
        if (length != ref_length) Fail("UnZip: lengths differ", op);
        if (std::memcmp(out, ref, wanted * element) != 0) Fail("UnZip: samples arrays differ", op);

        leftover.clear();
        if (ref_result == 1 && ref_count == wanted && model.active() != 0)
          leftover.assign(stream.begin() + static_cast<std::ptrdiff_t>(length_in - ref_length), stream.end());
        break;
      }
    }
  }
  return 0;
}
