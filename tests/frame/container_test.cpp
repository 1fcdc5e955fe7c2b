// The container: header checks and frame length prefixes, round trips of
// every length class and the malformed prefixes a reader must refuse.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "delta/frame/container.h"

namespace {

using delta::frame::HeaderCheck;
using delta::frame::PrefixCheck;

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
    int width = -1;
    EXPECT_EQ(delta::frame::ReadContainerHeader(row.bytes.data(), row.bytes.size(), &width), row.check);
    EXPECT_EQ(width, -1);
  }
}

TEST(FrameLength, EveryPrefixSizeRoundTrips) {
  const std::uint64_t lengths[] = {0, 1, 127, 128, 300, 16383, 16384, (std::uint64_t{1} << 35) + 5,
                                   (std::uint64_t{1} << 63) - 1, std::uint64_t{1} << 63, UINT64_MAX};
  for (std::uint64_t length : lengths) {
    std::uint8_t prefix[delta::frame::kMaxLengthPrefix + 3] = {};
    const std::size_t n = delta::frame::WriteFrameLength(length, prefix);
    std::uint64_t got = 0;
    std::size_t used = 0;
    ASSERT_EQ(delta::frame::ReadFrameLength(prefix, n + 3, &got, &used), PrefixCheck::Ok) << length;
    EXPECT_EQ(got, length);
    EXPECT_EQ(used, n);
    for (std::size_t cut = 0; cut < n; ++cut)
      EXPECT_EQ(delta::frame::ReadFrameLength(prefix, cut, &got, &used), PrefixCheck::NeedData);
  }
}

TEST(FrameLength, PrefixesBeyondSixtyFourBitsAreRefused) {
  std::vector<std::uint8_t> eleven(11, 0x80);
  eleven.back() = 0;
  std::uint64_t length = 0;
  std::size_t used = 0;
  EXPECT_EQ(delta::frame::ReadFrameLength(eleven.data(), eleven.size(), &length, &used), PrefixCheck::Bad);
  std::vector<std::uint8_t> overflow(10, 0xFF);
  overflow.back() = 0x02;  // bit 64
  EXPECT_EQ(delta::frame::ReadFrameLength(overflow.data(), overflow.size(), &length, &used), PrefixCheck::Bad);
}

}  // namespace
