// Fuzz target: the container splitter, and each frame it yields decoded as
// the surfaces decode it.
//
// The input's first byte seeds the piece sizes (and the width of a plain
// frame); the rest is the file. Checked: the file fed in pieces of any size
// splits into the same frames, numbers and end as fed whole; the frames'
// bytes are exactly the file's; each frame through the stream decoder in
// pieces says what the whole-frame decoder says; and the frames written
// again as a container split back the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "delta/frame/container.h"
#include "delta/frame/outcome.h"
#include "delta/frame/stream.h"

namespace {

using delta::frame::ContainerSplitter;

// Aborting is what makes the fuzzer keep the input as a crash; a plain return would count it as
// passed.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_container: %s\n", what);
  std::abort();
}

struct Split {
  bool plain = false;
  int width = 0;
  std::vector<std::vector<std::uint8_t>> frames;
  ContainerSplitter::End end = ContainerSplitter::End::Whole;
  // Compares every field, so a field added here joins the check that pieces and the whole file
  // split alike.
  bool operator==(const Split&) const = default;
};

// The file handed over `piece` bytes at a time (0: all at once).
Split SplitFile(const std::uint8_t* file, std::size_t size, std::size_t piece) {
  Split out;
  ContainerSplitter splitter;
  std::size_t at = 0, have = piece == 0 ? size : 0;
  // The splitter has taken the file up to at and been offered it up to have. Bytes it leaves are
  // offered again, with more behind them only after NeedData; in pieces the first call gets no
  // bytes at all. The limit on calls turns a splitter that stops making progress into a failure
  // instead of a hang.
  for (std::size_t guard = 0; guard < 4 * size + 64; ++guard) {
    const auto s = splitter.Next(file + at, have - at);
    if (s.used > have - at) Fail("the splitter takes bytes it was not given");
    at += s.used;
    switch (s.event) {
      case ContainerSplitter::Event::NeedData:
        if (have == size) {
          out.end = splitter.Finish(have - at);
          // A file may prove plain only at its end, without a Plain event; the flag must then be
          // set here, since the caller chooses by it.
          out.plain = out.end == ContainerSplitter::End::Plain;
          return out;
        }
        have = std::min(size, have + piece);
        break;
      case ContainerSplitter::Event::Plain:
        // The caller decodes a plain file from its first byte as one frame, so nothing may have
        // been taken before.
        if (at != 0) Fail("a plain file after bytes were taken");
        out.plain = true;
        out.end = ContainerSplitter::End::Plain;
        return out;
      case ContainerSplitter::Event::Header: out.width = s.width; break;
      case ContainerSplitter::Event::FrameStart:
        if (s.frame != out.frames.size() + 1) Fail("frames are not numbered in order from 1");
        out.frames.emplace_back();
        break;
      case ContainerSplitter::Event::FrameBytes:
        if (s.used == 0) Fail("frame bytes without bytes");
        // at has already moved past the bytes taken, so they are the s.used bytes before it.
        out.frames.back().insert(out.frames.back().end(), file + at - s.used, file + at);
        break;
      case ContainerSplitter::Event::FrameEnd: break;
      // Frames gathered before the error stay in out and are still compared and decoded by the
      // caller.
      case ContainerSplitter::Event::Error: out.end = ContainerSplitter::End::Failed; return out;
    }
  }
  Fail("the splitter does not end");
}

template <typename Sample>
void CheckFrame(const std::vector<std::uint8_t>& frame, std::size_t piece, std::size_t room) {
  // One sample more than the bound, so a decoder that fills the area has broken the bound.
  std::vector<Sample> whole(delta::frame::Bound(frame.size()) + 1);
  const auto expected = delta::frame::DecodeFrame(frame.data(), frame.size(), whole.data(), whole.size());
  if (expected.full || expected.samples >= whole.size()) Fail("a whole frame does not fit its bound");
  delta::frame::StreamDecoder<Sample> d;
  std::vector<Sample> area(room);
  std::size_t at = 0, got = 0;
  for (std::size_t guard = 0;; ++guard) {
    if (guard > 8 * frame.size() + 64 + expected.samples * 2) Fail("the stream decoder does not end");
    // Bytes not consumed are offered again. Once all are consumed n is 0, and the loop goes on
    // until the decoder asks for data, so samples that did not fit in room still come out.
    const std::size_t n = std::min(piece, frame.size() - at);
    const auto step = d.Decode(area.data(), room, frame.data() + at, n);
    if (step.consumed > n || step.samples > room) Fail("the stream decoder oversteps");
    // The next step overwrites area, so its samples are compared now. The index is tested first
    // because whole holds only zeros from expected.samples on.
    for (std::size_t i = 0; i < step.samples; ++i)
      if (got + i >= expected.samples || area[i] != whole[got + i]) Fail("the stream decoder's samples differ");
    got += step.samples;
    at += step.consumed;
    if (step.step == delta::frame::Step::Invalid) break;
    if (step.step == delta::frame::Step::NeedData && at == frame.size()) break;
  }
  const auto r = d.Finish();
  if (r.outcome != expected.outcome || r.samples != expected.samples || got != r.samples || r.bit != expected.bit)
    Fail("the stream decoder ends otherwise than the whole frame");
  if (r.outcome != delta::frame::Outcome::Invalid && r.bits_left != expected.bits_left)
    Fail("the stream decoder leaves other bits");
}

std::vector<std::uint8_t> Write(int width, const std::vector<std::vector<std::uint8_t>>& frames) {
  std::vector<std::uint8_t> file(delta::frame::kContainerHeaderSize);
  delta::frame::WriteContainerHeader(file.data(), width);
  for (const auto& f : frames) {
    std::uint8_t prefix[delta::frame::kMaxLengthPrefix];
    const std::size_t n = delta::frame::WriteFrameLength(f.size(), prefix);
    // The prefix varies in length; only the n bytes written belong to the file.
    file.insert(file.end(), prefix, prefix + n);
    file.insert(file.end(), f.begin(), f.end());
  }
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t control = data[0];
  const std::uint8_t* file = data + 1;
  const std::size_t n = size - 1;
  const Split whole = SplitFile(file, n, 0);
  const Split pieces = SplitFile(file, n, 1 + control % 7);
  if (!(whole == pieces)) Fail("pieces split otherwise than the whole file");
  std::size_t total = 0;
  for (const auto& f : whole.frames) total += f.size();
  if (total > n) Fail("frames hold more bytes than the file");

  // The top two bits of control pick a plain file's width: 0x80 gives 2 and 8 << 2 = 32, while
  // 0xC0 gives 3 % 3 = 0 and so 8 again.
  const int width = whole.plain ? 8 << (control >> 6) % 3 : (whole.width != 0 ? whole.width : 16);
  std::vector<std::vector<std::uint8_t>> frames = whole.frames;
  if (whole.plain) frames.assign(1, std::vector<std::uint8_t>(file, file + n));
  const std::size_t piece = 1 + (control >> 3) % 6, room = 1 + (control >> 5) % 5;
  for (const auto& f : frames) {
    if (width == 8) CheckFrame<std::uint8_t>(f, piece, room);
    else if (width == 16) CheckFrame<std::int16_t>(f, piece, room);
    else CheckFrame<std::int32_t>(f, piece, room);
  }
  if (!whole.plain && whole.width != 0) {
    const auto again = Write(whole.width, whole.frames);
    const Split back = SplitFile(again.data(), again.size(), 3);
    // The end must be Whole even if the first split failed, because Write gives each frame the
    // length it really has.
    if (back.frames != whole.frames || back.width != whole.width || back.end != ContainerSplitter::End::Whole)
      Fail("frames written again split otherwise");
  }
  return 0;
}
