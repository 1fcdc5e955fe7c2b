// The shared table of cases through the C functions of version 1.1: every
// frame decoded whole (on one thread and on several) and in pieces through a
// decoder, each reporting the table's outcome, samples, bit and bits left.
// The test splits text and containers itself (the library reads bytes only).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "conformance_table.h"
#include "delta/frame/container.h"
#include "delta/frame/text.h"
#include "morvela_codec.h"

namespace {

using delta::testing::FrameCase;

// Input for one decode, paired with the table row its result must match.
struct Frame {
  std::vector<std::uint8_t> bytes;
  bool cut = false;  // a container's frame cut by the file's end: truncated whatever its bits
  // The table's fields from the fifth on: 0 is the frame's label, and 2 to 5 are outcome, samples,
  // bit and bits left.
  std::vector<std::string> row;
};

std::vector<std::uint8_t> FromHex(const std::string& text) {
  // ParseHexLine is given no size for its output, so the room must be made first: two digits make
  // a byte, and the extra one keeps data() usable for an empty text. Six characters get 6 / 2 + 1
  // = 4 bytes, which are then cut to report.bytes.
  std::vector<std::uint8_t> bytes(text.size() / 2 + 1);
  delta::frame::HexLine::Report report{};
  // EXPECT, because gtest's ASSERT macros need a function returning void; after a failure the
  // bytes are still returned.
  EXPECT_EQ(delta::frame::ParseHexLine(text.data(), text.size(), bytes.data(), &report), delta::frame::LineKind::Data);
  bytes.resize(report.bytes);
  return bytes;
}

// The frames of a case whose outcome the library decides (not text or
// container errors), each with its row.
std::vector<Frame> Frames(const FrameCase& c) {
  std::vector<Frame> frames;
  std::size_t row = 0;
  // Uses up one row per call, so calls must follow the order of the table; at() throws when the
  // rows run out.
  auto next_row = [&]() -> const std::vector<std::string>& { return c.rows.at(row++); };
  if (c.kind == "hex") {
    const std::string text = delta::testing::Unescape(c.input);
    for (const std::string& line : delta::testing::Lines(text)) {
      std::vector<std::uint8_t> bytes(line.size() / 2 + 1);
      delta::frame::HexLine::Report report{};
      const auto kind = delta::frame::ParseHexLine(line.data(), line.size(), bytes.data(), &report);
      // Skipped lines have no row in the table but lines in error do, so the row is taken between
      // the two checks. Without that, each frame after an error would be paired with the row
      // before its own.
      if (kind == delta::frame::LineKind::Skip) continue;
      const auto& r = next_row();
      if (kind == delta::frame::LineKind::Error) continue;
      bytes.resize(report.bytes);
      frames.push_back({bytes, false, r});
    }
    return frames;
  }
  // For the other kinds the input is the hex of a whole file, which the splitter then takes apart.
  const std::vector<std::uint8_t> file = FromHex(c.input);
  delta::frame::ContainerSplitter splitter;
  std::size_t at = 0;
  std::vector<std::uint8_t> current;
  for (;;) {
    const auto s = splitter.Next(file.data() + at, file.size() - at);
    at += s.used;
    using Event = delta::frame::ContainerSplitter::Event;
    // Not a container: the file is one frame from its first byte, including what the splitter has
    // already passed.
    if (s.event == Event::Plain) {
      frames.push_back({file, false, next_row()});
      return frames;
    }
    if (s.event == Event::FrameStart) current.clear();
    // at has already moved past this event's bytes, so they lie from at - s.used up to at. They
    // are appended because a frame may arrive over several events.
    if (s.event == Event::FrameBytes) current.insert(current.end(), file.data() + at - s.used, file.data() + at);
    if (s.event == Event::FrameEnd) frames.push_back({current, false, next_row()});
    if (s.event == Event::Error) return frames;
    if (s.event == Event::NeedData) {
      // The whole rest was offered, so a wish for more data means the file has ended. Finish is
      // told how many bytes stayed unused and tells a plain file from a cut frame; any other end
      // adds no frame.
      const auto end = splitter.Finish(file.size() - at);
      if (end == delta::frame::ContainerSplitter::End::Plain) frames.push_back({file, false, next_row()});
      if (end == delta::frame::ContainerSplitter::End::CutFrame) frames.push_back({current, true, next_row()});
      return frames;
    }
  }
}

// The width selects the element type: 8 is unsigned, 16 and 32 are signed, so a byte of 171 prints
// as 171 and not as -85.
std::string Join(const void* samples, std::size_t count, unsigned width) {
  if (count == 0) return "-";
  std::string s;
  for (std::size_t i = 0; i < count; ++i) {
    const long long v = width == 8    ? static_cast<const std::uint8_t*>(samples)[i]
                        : width == 16 ? static_cast<const std::int16_t*>(samples)[i]
                                      : static_cast<const std::int32_t*>(samples)[i];
    s += (i ? "," : "") + std::to_string(v);
  }
  return s;
}

// outcome, samples, bit, bits_left as the table writes them.
std::vector<std::string> Columns(const morvela_frame_result& r, const std::string& samples, bool cut) {
  const char* name = morvela_outcome_name(r.outcome);
  // The library sees only the bytes, so a frame cut exactly between two codes can look complete to
  // it.
  const bool truncated = cut && r.outcome != MORVELA_INVALID_CODE;  // cut short, unless invalid first
  // An outcome without a name becomes "?", which fails the comparison instead of building a string
  // from null.
  return {truncated ? "truncated" : (name ? name : "?"), samples, std::to_string(r.bit), std::to_string(r.bits_left)};
}

// The indexing is unchecked: FrameCases keeps just the rows of 11 fields and drops the first 4,
// which leaves 7.
std::vector<std::string> Expected(const Frame& f) { return {f.row[2], f.row[3], f.row[4], f.row[5]}; }

TEST(CodecConformance, WholeFramesOnOneThreadAndOnSeveral) {
  std::size_t checked = 0;
  for (const FrameCase& c : delta::testing::FrameCases()) {
    const unsigned width = static_cast<unsigned>(c.width);
    for (const Frame& f : Frames(c)) {
      for (unsigned threads : {1u, 4u, 0u}) {
        // 32-bit elements are wide enough for each width, and the extra one keeps the pointer
        // non-null for an empty frame.
        std::vector<std::int32_t> samples(morvela_decode_bound(f.bytes.size()) + 1);
        morvela_frame_result r{};
        const morvela_status status = morvela_frame_decode(width, f.bytes.data(), f.bytes.size(), samples.data(),
                                                           samples.size(), threads, &r);
        // Status and outcome agree because the area is large enough; they part when it fills, as
        // the test of small areas below shows.
        EXPECT_EQ(status, r.outcome);
        EXPECT_EQ(Columns(r, Join(samples.data(), r.samples, width), f.cut), Expected(f))
            << c.name << " frame " << f.row[0] << " threads " << threads;
      }
      ++checked;
    }
  }
  // With an empty table the loops would pass without checking anything.
  EXPECT_GT(checked, 40u);
}

TEST(CodecConformance, FramesInPiecesThroughADecoder) {
  for (const FrameCase& c : delta::testing::FrameCases()) {
    const unsigned width = static_cast<unsigned>(c.width);
    // One decoder serves the whole case at each piece size, so anything finish left behind would
    // spoil the next frame.
    morvela_decoder* d = nullptr;
    ASSERT_EQ(morvela_decoder_create(width, &d), MORVELA_OK);
    for (const Frame& f : Frames(c)) {
      for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{64}}) {
        std::vector<std::int32_t> all(morvela_decode_bound(f.bytes.size()) + 1);
        std::size_t got = 0, at = 0;
        // Pieces of 1, 3 and 64 bytes get room for 2, 4 and 1 samples, so a large piece fills the
        // output first and has to be resumed.
        const std::size_t room = 1 + piece % 4;
        for (;;) {
          const std::size_t n = std::min(piece, f.bytes.size() - at);
          std::size_t written = 0, consumed = 0;
          // The offset is in bytes: after 3 samples of width 16 the next goes to byte 3 * 16 / 8 =
          // 6.
          const std::size_t offset = got * width / 8;
          const morvela_status s = morvela_decoder_decode(d, reinterpret_cast<std::uint8_t*>(all.data()) + offset,
                                                          room, &written, f.bytes.data() + at, n, &consumed);
          ASSERT_LE(consumed, n);
          got += written;
          at += consumed;
          // Completed means the room is full, so the loop goes on, with n = 0 if the input is
          // already used up. Even an empty frame makes one call.
          if (s == MORVELA_INVALID_CODE || (s == MORVELA_EXHAUSTED && at == f.bytes.size())) break;
          ASSERT_TRUE(s == MORVELA_COMPLETED || s == MORVELA_EXHAUSTED) << s;
        }
        morvela_frame_result r{};
        EXPECT_EQ(morvela_decoder_finish(d, &r), r.outcome);
        EXPECT_EQ(r.samples, got);
        auto columns = Columns(r, Join(all.data(), got, width), f.cut);
        auto expected = Expected(f);
        if (f.row[2] == "invalid") columns[3] = expected[3];  // bits after an invalid code are never taken
        EXPECT_EQ(columns, expected) << c.name << " frame " << f.row[0] << " pieces of " << piece;
      }
    }
    morvela_decoder_free(d);
  }
}

TEST(CodecFrames, AreaTooSmallAndArgumentErrors) {
  const std::uint8_t frame[] = {0x59, 0xED, 0x01};  // 171, 170, 170 at width 8
  std::uint8_t samples[8];
  morvela_frame_result r{};
  // With room for 2 of the 3 samples the status reports the full area while the outcome stays ok.
  // Room for exactly 3 is enough.
  EXPECT_EQ(morvela_frame_decode(8, frame, 3, samples, 2, 1, &r), MORVELA_ERROR_OUTPUT_FULL);
  EXPECT_EQ(r.samples, 2u);
  EXPECT_EQ(r.outcome, MORVELA_OK);
  EXPECT_EQ(morvela_frame_decode(8, frame, 3, samples, 3, 1, &r), MORVELA_OK);
  EXPECT_EQ(r.samples, 3u);
  // The three codes take 17 of the 24 bits; the 7 left over do not spoil the outcome.
  EXPECT_EQ(r.bits_left, 7u);
  EXPECT_EQ(morvela_frame_decode(12, frame, 3, samples, 8, 1, &r), MORVELA_ERROR_WIDTH);
  EXPECT_EQ(morvela_frame_decode(8, frame, 3, samples, 8, 1, nullptr), MORVELA_ERROR_ARGUMENT);
  // A null pointer is refused while its length is not 0; the empty frame below may pass null for
  // both areas.
  EXPECT_EQ(morvela_frame_decode(8, nullptr, 3, samples, 8, 1, &r), MORVELA_ERROR_ARGUMENT);
  EXPECT_EQ(morvela_frame_decode(8, frame, 3, nullptr, 8, 1, &r), MORVELA_ERROR_ARGUMENT);
  EXPECT_EQ(morvela_frame_decode(8, nullptr, 0, nullptr, 0, 1, &r), MORVELA_OK);  // the empty frame
  // Every thread count runs, the largest ones included.
  for (unsigned threads : {0u, 1u, 64u, 65u, 0xFFFFFFFFu})
    EXPECT_EQ(morvela_frame_decode(8, frame, 3, samples, 8, threads, &r), MORVELA_OK) << threads;

  morvela_decoder* d = nullptr;
  ASSERT_EQ(morvela_decoder_create(8, &d), MORVELA_OK);
  std::size_t written = 0, consumed = 0;
  EXPECT_EQ(morvela_decoder_decode(nullptr, samples, 8, &written, frame, 3, &consumed), MORVELA_ERROR_ARGUMENT);
  EXPECT_EQ(morvela_decoder_decode(d, samples, 8, nullptr, frame, 3, &consumed), MORVELA_ERROR_ARGUMENT);
  EXPECT_EQ(morvela_decoder_decode(d, samples, 8, &written, frame, 3, nullptr), MORVELA_ERROR_ARGUMENT);
  // No room for output: the call completes at once and takes no input.
  EXPECT_EQ(morvela_decoder_decode(d, samples, 0, &written, frame, 3, &consumed), MORVELA_COMPLETED);
  EXPECT_EQ(consumed, 0u);
  EXPECT_EQ(morvela_decoder_finish(d, nullptr), MORVELA_ERROR_ARGUMENT);
  // After an invalid code the decoder refuses to go on until finish starts a new frame.
  const std::uint8_t bad[] = {0x00, 0x00};
  EXPECT_EQ(morvela_decoder_decode(d, samples, 8, &written, bad, 2, &consumed), MORVELA_INVALID_CODE);
  EXPECT_EQ(morvela_decoder_decode(d, samples, 8, &written, bad, 2, &consumed), MORVELA_ERROR_STATE);
  EXPECT_EQ(morvela_decoder_finish(d, &r), MORVELA_INVALID_CODE);
  // Counted from the start of the frame, so the refused calls and the one without room have added
  // no bits to it.
  EXPECT_EQ(r.bit, 0u);
  EXPECT_EQ(morvela_decoder_decode(d, samples, 8, &written, frame, 3, &consumed), MORVELA_EXHAUSTED);
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(morvela_decoder_finish(d, &r), MORVELA_OK);
  morvela_decoder_free(d);
  EXPECT_STREQ(morvela_outcome_name(MORVELA_TRUNCATED), "truncated");
  // Errors of the call itself are not outcomes and have no name; Columns allows for this null.
  EXPECT_EQ(morvela_outcome_name(MORVELA_ERROR_WIDTH), nullptr);
}

}  // namespace
