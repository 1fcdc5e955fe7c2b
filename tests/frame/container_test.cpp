// The container: header checks and frame length prefixes, round trips of
// every length class and the malformed prefixes a reader must refuse.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "delta/frame/container.h"

namespace {

using delta::frame::HeaderCheck;
using delta::frame::PrefixCheck;

// Writes container headers and frame lengths and reads them back, then checks how
// ContainerSplitter takes whole files apart. Container builds a file from a list of frames, and
// SplitFile feeds it to a splitter in random pieces, gathering the frames and the way the file
// ended into a Split. The malformed headers, prefixes and cut files each have an exact verdict to
// meet, since a caller acts differently on a plain file, a cut one and a failed one.
TEST(ContainerHeader, WrittenHeadersReadBack) {
  for (int width : {8, 16, 32}) {
    std::uint8_t header[delta::frame::kContainerHeaderSize];
    delta::frame::WriteContainerHeader(header, width);
    int got = 0;
    EXPECT_EQ(delta::frame::ReadContainerHeader(header, sizeof header, &got), HeaderCheck::Container);
    EXPECT_EQ(got, width);
    // Every proper prefix asks for more.
    for (std::size_t n = 0; n < sizeof header; ++n)
      EXPECT_EQ(delta::frame::ReadContainerHeader(header, n, &got), HeaderCheck::NeedData) << n;
  }
}

// Rows shorter than a header are still decided, because a wrong signature byte settles the matter
// at once. With the signature right, the version, width and reserved bytes are judged. Width 12 is
// refused here although the decoder itself accepts it.
TEST(ContainerHeader, WhatIsNotReadAsAContainer) {
  struct Row {
    std::vector<std::uint8_t> bytes;
    HeaderCheck check;
  };
  const Row rows[] = {
      {{0x89, 'M', 'V', 'X'}, HeaderCheck::NotContainer},
      {{'M', 'V', 'F'}, HeaderCheck::NotContainer},
      {{0x12, 0x34}, HeaderCheck::NotContainer},
      {{0x89, 'M', 'V', 'F', 2, 16, 0, 0}, HeaderCheck::BadVersion},
      {{0x89, 'M', 'V', 'F', 1, 12, 0, 0}, HeaderCheck::BadWidth},
      {{0x89, 'M', 'V', 'F', 1, 0, 0, 0}, HeaderCheck::BadWidth},
      {{0x89, 'M', 'V', 'F', 1, 8, 0, 1}, HeaderCheck::BadReserved},
  };
  for (const Row& row : rows) {
    // No header gives this value, so finding it unchanged shows that a refused header writes no
    // width.
    int width = -1;
    EXPECT_EQ(delta::frame::ReadContainerHeader(row.bytes.data(), row.bytes.size(), &width), row.check);
    EXPECT_EQ(width, -1);
  }
}

TEST(FrameLength, EveryPrefixSizeRoundTrips) {
  // A prefix byte carries 7 bits of the length, so the values sit on both sides of a size step:
  // 127 takes one byte and 128 two, 16383 two and 16384 three, and 2^63 is the first to need ten.
  const std::uint64_t lengths[] = {0, 1, 127, 128, 300, 16383, 16384, (std::uint64_t{1} << 35) + 5,
                                   (std::uint64_t{1} << 63) - 1, std::uint64_t{1} << 63, UINT64_MAX};
  for (std::uint64_t length : lengths) {
    // Three spare zero bytes follow the longest prefix, so that reading n + 3 bytes stays inside
    // the array.
    std::uint8_t prefix[delta::frame::kMaxLengthPrefix + 3] = {};
    const std::size_t n = delta::frame::WriteFrameLength(length, prefix);
    std::uint64_t got = 0;
    std::size_t used = 0;
    // Offered more bytes than the prefix has, the reader must stop at its end and report n as
    // used, since the frame's own bytes come next.
    ASSERT_EQ(delta::frame::ReadFrameLength(prefix, n + 3, &got, &used), PrefixCheck::Ok) << length;
    EXPECT_EQ(got, length);
    EXPECT_EQ(used, n);
    for (std::size_t cut = 0; cut < n; ++cut)
      EXPECT_EQ(delta::frame::ReadFrameLength(prefix, cut, &got, &used), PrefixCheck::NeedData);
  }
}

TEST(FrameLength, PrefixesBeyondSixtyFourBitsAreRefused) {
  // Ten bytes that each announce another, then a zero: the value would be 0, but the prefix is
  // longer than a 64-bit length can need.
  std::vector<std::uint8_t> eleven(11, 0x80);
  eleven.back() = 0;
  std::uint64_t length = 0;
  std::size_t used = 0;
  EXPECT_EQ(delta::frame::ReadFrameLength(eleven.data(), eleven.size(), &length, &used), PrefixCheck::Bad);
  // Nine bytes of 7 bits fill bits 0 to 62, so the tenth has room for bit 63 alone and its value 2
  // lands one bit too high.
  std::vector<std::uint8_t> overflow(10, 0xFF);
  overflow.back() = 0x02;  // bit 64
  EXPECT_EQ(delta::frame::ReadFrameLength(overflow.data(), overflow.size(), &length, &used), PrefixCheck::Bad);
}

using Splitter = delta::frame::ContainerSplitter;

// A file's frames as a splitter finds them when fed `piece`-byte pieces (0:
// random sizes), and how the file ended.
struct Split {
  bool container = false;
  int width = 0;
  std::vector<std::vector<std::uint8_t>> frames;
  Splitter::End end = Splitter::End::Whole;
};

// Plays the part of a reader: it answers NeedData with more of the file and acts on the other
// events until the splitter ends. A plain file comes back as one frame holding all its bytes.
Split SplitFile(const std::vector<std::uint8_t>& file, std::mt19937& rng) {
  Split out;
  Splitter splitter;
  std::size_t at = 0;    // first byte not taken
  std::size_t have = 0;  // bytes "read" so far
  // The limit turns a splitter that makes no progress into a test failure instead of an endless
  // loop.
  for (int guard = 0; guard < 100000; ++guard) {
    const Splitter::Split s = splitter.Next(file.data() + at, have - at);
    at += s.used;
    switch (s.event) {
      case Splitter::Event::NeedData:
        if (have == file.size()) {
          // have - at is the number of bytes offered but not taken, from which the splitter tells
          // a clean end from a cut one.
          out.end = splitter.Finish(have - at);
          if (out.end == Splitter::End::Plain) out.frames.assign(1, file);
          return out;
        }
        // Adds 1 to 5 bytes and stops at the end of the file, so each request for data brings at
        // least one byte.
        have = std::min(file.size(), have + 1 + rng() % 5);
        break;
      case Splitter::Event::Plain:
        out.frames.assign(1, file);
        out.end = Splitter::End::Plain;
        return out;
      case Splitter::Event::Header:
        out.container = true;
        out.width = s.width;
        break;
      case Splitter::Event::FrameStart:
        // Compared before the new frame is added, because numbers start at 1.
        EXPECT_EQ(s.frame, out.frames.size() + 1);
        out.frames.emplace_back();
        break;
      case Splitter::Event::FrameBytes:
        // Adds to the frame opened by the last FrameStart, as one frame may come in several
        // pieces. The piece ends at at, which has already moved on.
        out.frames.back().insert(out.frames.back().end(), file.data() + at - s.used, file.data() + at);
        break;
      // Nothing to do: the frame was stored at its start, so an empty one is kept even though it
      // had no bytes.
      case Splitter::Event::FrameEnd: break;
      case Splitter::Event::Error:
        out.end = Splitter::End::Failed;
        // A failure must last: with no bytes left over, the end is still Failed and not Whole.
        EXPECT_EQ(splitter.Finish(0), Splitter::End::Failed);
        return out;
    }
  }
  ADD_FAILURE() << "the splitter does not end";
  return out;
}

std::vector<std::uint8_t> Container(int width, const std::vector<std::vector<std::uint8_t>>& frames) {
  std::vector<std::uint8_t> file(delta::frame::kContainerHeaderSize);
  delta::frame::WriteContainerHeader(file.data(), width);
  for (const auto& frame : frames) {
    std::uint8_t prefix[delta::frame::kMaxLengthPrefix];
    // The prefix takes as many bytes as its length needs, so just the n bytes written are copied,
    // ahead of the frame.
    const std::size_t n = delta::frame::WriteFrameLength(frame.size(), prefix);
    file.insert(file.end(), prefix, prefix + n);
    file.insert(file.end(), frame.begin(), frame.end());
  }
  return file;
}

TEST(ContainerSplitter, FramesComeBackWholeWhateverThePieces) {
  std::mt19937 rng(7);
  // Chosen to mislead a splitter: an empty frame, one of 200 bytes that needs a 2-byte prefix, one
  // that repeats the container signature and one of zeros that could pass for empty prefixes.
  const std::vector<std::vector<std::uint8_t>> frames = {
      {}, {0x01}, std::vector<std::uint8_t>(200, 0xAB), {0x89, 'M', 'V', 'F'}, std::vector<std::uint8_t>(5, 0)};
  for (int width : {8, 16, 32}) {
    const auto file = Container(width, frames);
    for (int trial = 0; trial < 20; ++trial) {
      const Split s = SplitFile(file, rng);
      EXPECT_TRUE(s.container);
      EXPECT_EQ(s.width, width);
      EXPECT_EQ(s.frames, frames);
      EXPECT_EQ(s.end, Splitter::End::Whole);
    }
  }
}

TEST(ContainerSplitter, HowAFileEnds) {
  std::mt19937 rng(8);
  const auto file = Container(16, {{1, 2, 3}, std::vector<std::uint8_t>(300, 7)});
  // 8 header bytes, a 1-byte prefix and 3 bytes of the first frame put it at offset 12.
  const std::size_t second_prefix = 8 + 1 + 3;  // the 2-byte length of the 300-byte frame
  struct Row {
    std::vector<std::uint8_t> bytes;
    Splitter::End end;
    std::size_t frames;  // found, the last maybe cut
  };
  // Ending inside the signature leaves a plain file, while ending after it is a cut header. In the
  // second prefix, 13 bytes stop halfway and find one frame; 14 bytes complete it, so the second
  // frame counts as found although it has no bytes yet. A header alone is a whole container with
  // no frames.
  const Row rows[] = {
      {{}, Splitter::End::Plain, 1},
      {{0x89, 'M'}, Splitter::End::Plain, 1},
      {{0x12, 0x34, 0x56}, Splitter::End::Plain, 1},
      {{0x89, 'M', 'V', 'F', 1}, Splitter::End::CutHeader, 0},
      {{0x89, 'M', 'V', 'F', 3, 16, 0, 0}, Splitter::End::Failed, 0},
      {std::vector<std::uint8_t>(file.begin(), file.begin() + 8), Splitter::End::Whole, 0},
      {std::vector<std::uint8_t>(file.begin(), file.begin() + second_prefix + 1), Splitter::End::CutPrefix, 1},
      {std::vector<std::uint8_t>(file.begin(), file.begin() + second_prefix + 2), Splitter::End::CutFrame, 2},
      {std::vector<std::uint8_t>(file.begin(), file.end() - 1), Splitter::End::CutFrame, 2},
  };
  for (const Row& row : rows) {
    const Split s = SplitFile(row.bytes, rng);
    EXPECT_EQ(s.end, row.end) << row.bytes.size() << " bytes";
    EXPECT_EQ(s.frames.size(), row.frames) << row.bytes.size() << " bytes";
  }
  // A length beyond 64 bits stops the container at the frame it begins.
  auto bad = Container(8, {{1}});
  // Eleven bytes of 0xFF follow one good frame, one byte more than the longest prefix.
  bad.insert(bad.end(), 11, 0xFF);
  Splitter splitter;
  std::size_t at = 0;
  Splitter::Split s{};
  // The whole file is offered at once, so a request for more data can never be met; it ends the
  // loop, and the check below then fails.
  do {
    s = splitter.Next(bad.data() + at, bad.size() - at);
    at += s.used;
  } while (s.event != Splitter::Event::Error && s.event != Splitter::Event::NeedData);
  EXPECT_EQ(s.event, Splitter::Event::Error);
  EXPECT_EQ(s.prefix, PrefixCheck::Bad);
  // The error carries the number of the frame whose prefix was refused, though that frame never
  // started.
  EXPECT_EQ(s.frame, 2u);
}

}  // namespace
