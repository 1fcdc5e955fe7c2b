// The container of many frames in one binary file:
//
//   header  8 bytes: the magic 0x89 'M' 'V' 'F', the version (1), the sample
//           width (8, 16 or 32), two reserved bytes (0);
//   frames  any number, each its length in bytes as an unsigned LEB128
//           number (7 bits a byte, least significant group first, the top
//           bit set on every byte but the last; at most 10 bytes, at most
//           2^64 - 1) followed by the frame's bytes.
//
// The container ends after its last whole frame. A file that does not start
// with the magic is one plain frame. The first byte, 0x89, is not text and
// keeps a text file from being taken for a container.
#pragma once

#include <cstddef>
#include <cstdint>

namespace delta::frame {

inline constexpr std::uint8_t kContainerMagic[4] = {0x89, 'M', 'V', 'F'};
inline constexpr std::uint8_t kContainerVersion = 1;
inline constexpr std::size_t kContainerHeaderSize = 8;
inline constexpr std::size_t kMaxLengthPrefix = 10;

constexpr bool ValidWidth(int width) { return width == 8 || width == 16 || width == 32; }

// Writes the header of a container of `width`-bit frames.
inline void WriteContainerHeader(std::uint8_t out[kContainerHeaderSize], int width) {
  for (std::size_t i = 0; i < 4; ++i) out[i] = kContainerMagic[i];
  out[4] = kContainerVersion;
  out[5] = static_cast<std::uint8_t>(width);
  out[6] = 0;
  out[7] = 0;
}

enum class HeaderCheck : std::uint8_t {
  Container,     // a container of `width`-bit frames
  NotContainer,  // the data does not start with the magic: one plain frame
  NeedData,      // fewer bytes than the header, all matching so far
  BadVersion,    // the magic, then a version this reader does not know
  BadWidth,      // the magic, then a width other than 8, 16, 32
  BadReserved,   // the reserved bytes are not 0
};

// Reads the start of a file. `*width` is set for Container.
inline HeaderCheck ReadContainerHeader(const std::uint8_t* data, std::size_t size, int* width) {
  for (std::size_t i = 0; i < 4; ++i) {
    if (i == size) return HeaderCheck::NeedData;
    if (data[i] != kContainerMagic[i]) return HeaderCheck::NotContainer;
  }
  if (size < kContainerHeaderSize) return HeaderCheck::NeedData;
  if (data[4] != kContainerVersion) return HeaderCheck::BadVersion;
  if (!ValidWidth(data[5])) return HeaderCheck::BadWidth;
  if (data[6] != 0 || data[7] != 0) return HeaderCheck::BadReserved;
  *width = data[5];
  return HeaderCheck::Container;
}

// A message for a header that is not read: "" for Container and NotContainer.
constexpr const char* HeaderCheckText(HeaderCheck check) {
  switch (check) {
    case HeaderCheck::NeedData: return "the container's header is cut short";
    case HeaderCheck::BadVersion: return "the container's version is not 1";
    case HeaderCheck::BadWidth: return "the container's width is not 8, 16 or 32";
    case HeaderCheck::BadReserved: return "the container's reserved header bytes are not 0";
    case HeaderCheck::Container:
    case HeaderCheck::NotContainer: break;
  }
  return "";
}

// Writes the length prefix of a frame of `length` bytes; returns its size
// (1 to kMaxLengthPrefix).
inline std::size_t WriteFrameLength(std::uint64_t length, std::uint8_t out[kMaxLengthPrefix]) {
  std::size_t n = 0;
  while (length >= 0x80) {
    out[n++] = static_cast<std::uint8_t>(length | 0x80);
    length >>= 7;
  }
  out[n++] = static_cast<std::uint8_t>(length);
  return n;
}

enum class PrefixCheck : std::uint8_t {
  Ok,        // *length and *used are set
  NeedData,  // the data ends inside the prefix
  Bad,       // more than 10 bytes, or a value beyond 64 bits
};

// Reads a frame's length prefix at the start of data[0 .. size).
inline PrefixCheck ReadFrameLength(const std::uint8_t* data, std::size_t size, std::uint64_t* length,
                                   std::size_t* used) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < kMaxLengthPrefix; ++i) {
    if (i == size) return PrefixCheck::NeedData;
    const std::uint64_t group = data[i] & 0x7F;
    // The tenth byte holds bit 63 alone.
    if (i == kMaxLengthPrefix - 1 && group > 1) return PrefixCheck::Bad;
    value |= group << (7 * i);
    if ((data[i] & 0x80) == 0) {
      *length = value;
      *used = i + 1;
      return PrefixCheck::Ok;
    }
  }
  return PrefixCheck::Bad;
}

}  // namespace delta::frame

namespace delta::frame {

// Splits a binary file, fed in pieces as it is read, into its frames: the
// container's frames numbered from 1, or the whole file as one plain frame
// when it does not start with the magic. Only whole prefixes are taken; a
// frame's bytes come as they arrive, so a frame of any length passes in
// flat memory.
//
//   for (;;) {
//     Split s = splitter.Next(data, size);   // data: the bytes not yet used
//     data += s.used; size -= s.used;
//     switch (s.event) { ... NeedData: read more, or splitter.Finish() at the file's end }
//   }
class ContainerSplitter {
 public:
  enum class Event : std::uint8_t {
    NeedData,    // no event in these bytes: pass more, or Finish at the file's end
    Plain,       // not a container: the whole file (every byte, from the first) is one frame
    Header,      // a container of `width`-bit frames
    FrameStart,  // frame `frame` begins: `length` bytes
    FrameBytes,  // bytes of the current frame: data[0 .. used)
    FrameEnd,    // the current frame is whole
    Error,       // the container cannot be read on: `check`/`prefix` say why; Next returns it again
  };
  struct Split {
    Event event;
    std::size_t used;          // bytes of the data taken
    std::uint64_t frame;       // FrameStart, FrameBytes, FrameEnd: its number; Error: the frame it stopped at
    std::uint64_t length;      // FrameStart: the frame's length
    int width;                 // Header
    HeaderCheck check;         // Error in the header
    PrefixCheck prefix;        // Error in a frame's length (Bad)
  };

  Split Next(const std::uint8_t* data, std::size_t size) {
    Split s{Event::NeedData, 0, frame_, 0, width_, HeaderCheck::Container, PrefixCheck::Ok};
    switch (state_) {
      case State::Start: {
        const HeaderCheck check = ReadContainerHeader(data, size, &width_);
        if (check == HeaderCheck::NeedData) return s;
        if (check == HeaderCheck::NotContainer) {
          state_ = State::Plain;
          s.event = Event::Plain;
          return s;
        }
        if (check != HeaderCheck::Container) {
          state_ = State::Failed;
          failure_ = check;
          return Next(data, size);
        }
        state_ = State::Prefix;
        s.event = Event::Header;
        s.used = kContainerHeaderSize;
        s.width = width_;
        return s;
      }
      case State::Prefix: {
        std::uint64_t length = 0;
        std::size_t used = 0;
        const PrefixCheck check = ReadFrameLength(data, size, &length, &used);
        if (check == PrefixCheck::NeedData) return s;
        if (check == PrefixCheck::Bad) {
          state_ = State::Failed;
          prefix_failure_ = true;
          s.frame = frame_ + 1;
          return Next(data, size);
        }
        ++frame_;
        left_ = length;
        state_ = State::Frame;
        s.event = Event::FrameStart;
        s.used = used;
        s.frame = frame_;
        s.length = length;
        return s;
      }
      case State::Frame:
        if (left_ == 0) {
          state_ = State::Prefix;
          s.event = Event::FrameEnd;
          return s;
        }
        if (size == 0) return s;
        s.event = Event::FrameBytes;
        s.used = left_ < size ? static_cast<std::size_t>(left_) : size;
        left_ -= s.used;
        return s;
      case State::Plain: return s;
      case State::Failed:
        s.event = Event::Error;
        s.check = failure_;
        s.prefix = prefix_failure_ ? PrefixCheck::Bad : PrefixCheck::Ok;
        s.frame = prefix_failure_ ? frame_ + 1 : 0;
        return s;
    }
    return s;
  }

  // How the file ended, once Next has returned NeedData at its end with the
  // `unused` bytes that were left (a piece of a header or of a length).
  enum class End : std::uint8_t {
    Whole,      // after a whole frame (or a container of none)
    Plain,      // too short to be a container: the bytes are one plain frame
    CutHeader,  // the magic, then the file ends inside the header
    CutPrefix,  // the file ends inside frame `Frames() + 1`'s length
    CutFrame,   // the file ends inside frame `Frames()`: its bytes so far were given; it is truncated
    Failed,     // Next returned Error
  };
  End Finish(std::size_t unused) const {
    switch (state_) {
      case State::Start: return unused >= sizeof kContainerMagic ? End::CutHeader : End::Plain;
      case State::Prefix: return unused != 0 ? End::CutPrefix : End::Whole;
      case State::Frame: return left_ == 0 ? End::Whole : End::CutFrame;
      case State::Plain: return End::Plain;
      case State::Failed: break;
    }
    return End::Failed;
  }

  std::uint64_t Frames() const { return frame_; }
  int Width() const { return width_; }

 private:
  enum class State : std::uint8_t { Start, Prefix, Frame, Plain, Failed };
  State state_ = State::Start;
  int width_ = 0;
  std::uint64_t frame_ = 0;
  std::uint64_t left_ = 0;
  HeaderCheck failure_ = HeaderCheck::Container;
  bool prefix_failure_ = false;
};

// The words for how a container ended badly ("" for Whole and Plain).
constexpr const char* ContainerEndText(ContainerSplitter::End end) {
  switch (end) {
    case ContainerSplitter::End::CutHeader: return "the container's header is cut short";
    case ContainerSplitter::End::CutPrefix: return "the container ends inside a frame's length";
    case ContainerSplitter::End::CutFrame: return "the container ends inside a frame";
    case ContainerSplitter::End::Failed: return "the container cannot be read";
    case ContainerSplitter::End::Whole:
    case ContainerSplitter::End::Plain: break;
  }
  return "";
}

}  // namespace delta::frame
