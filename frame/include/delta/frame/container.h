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
