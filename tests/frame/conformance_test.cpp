// The shared table of cases (tests/conformance), read through the frame
// contract itself: hexadecimal text line by line (any line cut in pieces),
// files split by the container splitter with each frame through the stream
// decoder, and every kept sample checked against the bit-by-bit decoder.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "conformance_table.h"
#include "delta/frame/container.h"
#include "delta/frame/outcome.h"
#include "delta/frame/stream.h"
#include "delta/frame/text.h"
#include "delta/straightforward.h"

namespace {

using namespace delta::frame;
using delta::testing::Reported;
using delta::testing::Unescape;

// Reads each case of the shared table as its kind demands and compares the result with the table
// as rows of text. Read unpacks the input and sends hexadecimal text to ReadHex and other cases to
// ReadFile, in the sample type chosen by the width. Both turn a frame into a Reported row through
// Report and Join, after comparing its samples with those of Oracle. Series lines take a separate
// path through ParseSeriesLine, sharing Join for their values.
template <typename Sample>
std::string Join(const std::vector<Sample>& samples) {
  // An empty list becomes the same dash that stands for a field without a value.
  if (samples.empty()) return "-";
  std::string s;
  for (std::size_t i = 0; i < samples.size(); ++i) s += (i ? "," : "") + std::to_string(static_cast<long long>(samples[i]));
  return s;
}

// The samples a frame's bytes give the bit-by-bit decoder, up to `count`.
template <typename Sample>
std::vector<Sample> Oracle(const std::vector<std::uint8_t>& bytes, std::size_t count, int width) {
  std::vector<Sample> out(count);
  // Starts like a new frame: set up, with previous sample 0 and bit position 0.
  delta::DecoderState<Sample> state{true, static_cast<std::uint8_t>(width), Sample{0}, 0};
  // The counters have 16 bits, so a case with more than 65535 samples or bytes could not be
  // compared here.
  std::uint16_t n = static_cast<std::uint16_t>(count);
  std::uint16_t length = static_cast<std::uint16_t>(bytes.size());
  // Asked for no more than the frame decoder delivered, it stops before whatever ended the frame.
  // The result is not looked at: n comes back as the number decoded, and a shortfall shows as a
  // shorter vector.
  if (n != 0) delta::UnZipStraightforward(state, out.data(), &n, bytes.data(), &length);
  out.resize(n);
  return out;
}

// cut marks a frame whose container ended before the promised length. Its outcome then comes from
// CutShort, while samples, bit and bits left are reported as decoded.
template <typename Sample>
Reported Report(std::uint64_t frame, const std::string& line, const Result& r, const std::vector<Sample>& samples,
                bool cut = false) {
  return {std::to_string(frame), line, OutcomeName(cut ? CutShort(r).outcome : r.outcome), Join(samples),
          std::to_string(r.bit), std::to_string(r.bits_left), "-"};
}

// Hexadecimal text: every line fed in pieces of 3 characters.
template <typename Sample>
std::vector<Reported> ReadHex(const std::string& text, int width) {
  std::vector<Reported> out;
  std::uint64_t frame = 0, number = 0;
  for (const std::string& line : delta::testing::Lines(text)) {
    ++number;
    HexLine parser;
    std::vector<std::uint8_t> bytes(line.size() / 2 + 2);
    std::size_t n = 0;
    // Pieces of 3 split digit pairs: "F985" arrives as "F98" and "5", so the parser must keep the
    // 8 until the next call. The bytes of each piece are added after those already written.
    for (std::size_t at = 0; at < line.size(); at += 3)
      n += parser.Feed(line.data() + at, std::min<std::size_t>(3, line.size() - at), bytes.data() + n);
    const LineKind kind = parser.End();
    if (kind == LineKind::Skip) continue;
    ++frame;
    // A line in error still takes a frame number. It has no samples or bits to report, but its row
    // is the one kind that fills the last field, the column.
    if (kind == LineKind::Error) {
      out.push_back({std::to_string(frame), std::to_string(number), "error", "-", "-", "-",
                     std::to_string(parser.Last().column)});
      continue;
    }
    bytes.resize(n);
    // One place more than Bound, so the area does not fill up before the frame ends.
    std::vector<Sample> samples(Bound(n) + 1);
    const Result r = DecodeFrame(bytes.data(), n, samples.data(), samples.size(), width);
    samples.resize(r.samples);
    EXPECT_EQ(samples, Oracle<Sample>(bytes, r.samples, width)) << "line " << number;
    out.push_back(Report(frame, std::to_string(number), r, samples));
  }
  return out;
}

// A binary file: fed to the splitter 2 bytes at a time, each frame through
// the stream decoder in pieces as they come.
template <typename Sample>
std::vector<Reported> ReadFile(const std::vector<std::uint8_t>& file, int width) {
  std::vector<Reported> out;
  ContainerSplitter splitter;
  // Serves all the frames of the file, as Finish makes it ready for the next one.
  StreamDecoder<Sample> decoder(width);
  std::vector<Sample> samples;
  std::vector<std::uint8_t> frame_bytes;
  std::uint64_t frame = 0;
  auto feed = [&](const std::uint8_t* data, std::size_t size) {
    frame_bytes.insert(frame_bytes.end(), data, data + size);
    // An area this small makes the decoder stop in the middle of a piece, which tests that it
    // resumes correctly.
    Sample area[3];
    for (;;) {
      const StepResult s = decoder.Decode(area, 3, data, size);
      samples.insert(samples.end(), area, area + s.samples);
      data += s.consumed;
      size -= s.consumed;
      // Full means more samples may follow from the bytes at hand, so the loop goes on with the
      // unconsumed rest. The other steps end this piece.
      if (s.step != Step::Full) return;
    }
  };
  auto finish = [&](bool cut) {
    // Collects samples the decoder can still give without new bytes, before Finish closes the
    // frame.
    feed(nullptr, 0);
    const Result r = decoder.Finish();
    EXPECT_EQ(samples, Oracle<Sample>(frame_bytes, r.samples, width)) << "frame " << frame;
    out.push_back(Report(frame, "-", r, samples, cut));
    // Cleared after the row is made, so that the next frame starts empty and is compared with its
    // own bytes alone.
    samples.clear();
    frame_bytes.clear();
  };
  std::size_t at = 0, have = 0;
  for (;;) {
    // The splitter sees just the bytes from at up to have, as if the rest of the file had not been
    // read yet.
    const auto s = splitter.Next(file.data() + at, have - at);
    at += s.used;
    switch (s.event) {
      case ContainerSplitter::Event::NeedData:
        if (have < file.size()) {
          have = std::min(file.size(), have + 2);
          break;
        }
        // The whole file has been offered, so the untaken bytes decide how it ended.
        switch (splitter.Finish(have - at)) {
          case ContainerSplitter::End::Whole: return out;
          case ContainerSplitter::End::Plain:
            // A file that is not a container is a single frame, number 1, made of all its bytes
            // from the start.
            frame = 1;
            feed(file.data(), file.size());
            finish(false);
            return out;
          case ContainerSplitter::End::CutFrame: finish(true); return out;
          case ContainerSplitter::End::CutPrefix:
            // The prefix broke off before its frame was announced, so the number is one past the
            // frames counted.
            out.push_back({std::to_string(splitter.Frames() + 1), "-", "error", "-", "-", "-", "-"});
            return out;
          default: out.push_back({"-", "-", "error", "-", "-", "-", "-"}); return out;
        }
        break;
      case ContainerSplitter::Event::Plain:
        frame = 1;
        feed(file.data(), file.size());
        finish(false);
        return out;
      case ContainerSplitter::Event::Header: EXPECT_EQ(s.width, width); break;
      case ContainerSplitter::Event::FrameStart: frame = s.frame; break;
      // at has already moved past these bytes, so the piece begins s.used before it.
      case ContainerSplitter::Event::FrameBytes: feed(file.data() + at - s.used, s.used); break;
      case ContainerSplitter::Event::FrameEnd: finish(false); break;
      case ContainerSplitter::Event::Error:
        // Frame 0 means the error came before the first frame, in the header, and is shown as a
        // dash.
        out.push_back({s.frame == 0 ? "-" : std::to_string(s.frame), "-", "error", "-", "-", "-", "-"});
        return out;
    }
  }
}

std::vector<std::uint8_t> FromHex(const std::string& text) {
  std::vector<std::uint8_t> bytes(text.size() / 2 + 1);
  HexLine::Report report{};
  // The input of a file case has to be one line of data; a skipped or faulty line fails here and
  // not later as a puzzling decode.
  EXPECT_EQ(ParseHexLine(text.data(), text.size(), bytes.data(), &report), LineKind::Data);
  bytes.resize(report.bytes);
  return bytes;
}

template <typename Sample>
std::vector<Reported> Read(const std::string& kind, const std::string& input, int width) {
  if (kind == "hex") return ReadHex<Sample>(Unescape(input), width);
  return ReadFile<Sample>(FromHex(input), width);
}

TEST(Conformance, EveryFrameOfTheTable) {
  const auto cases = delta::testing::FrameCases();
  // Without a lower limit, a table that failed to load would let the loop pass with nothing
  // checked.
  ASSERT_GT(cases.size(), 20u);
  for (const auto& c : cases) {
    std::vector<Reported> expected;
    for (const auto& r : c.rows) expected.push_back({r[0], r[1], r[2], r[3], r[4], r[5], r[6]});
    const std::vector<Reported> got = c.width == 8    ? Read<std::uint8_t>(c.kind, c.input, c.width)
                                      : c.width == 16 ? Read<std::int16_t>(c.kind, c.input, c.width)
                                                      : Read<std::int32_t>(c.kind, c.input, c.width);
    EXPECT_EQ(got, expected) << c.name;
  }
}

TEST(Conformance, EverySeriesLineOfTheTable) {
  const auto rows = delta::testing::TableRows(delta::testing::kSeriesTable);
  ASSERT_GT(rows.size(), 10u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 5u);
    const std::string line = Unescape(row[0]);
    // Values need a separator between them, so "1,2,3" with 5 characters holds at most 3. The
    // extra place keeps the buffer non-empty for an empty line.
    std::vector<std::int64_t> values((line.size() + 1) / 2 + 1);
    const SeriesReport r = ParseSeriesLine(line.data(), line.size(), values.data());
    // For a line in error this keeps the values counted before the fault, and the table lists
    // those too.
    values.resize(r.count);
    const std::string kind = r.kind == LineKind::Data ? "data" : r.kind == LineKind::Skip ? "skip" : "error";
    EXPECT_EQ(kind, row[1]) << row[0];
    EXPECT_EQ(Join(values), row[2]) << row[0];
    // Column and token are compared for errors alone; the token is the half-open range from
    // token_begin to token_end.
    if (r.kind == LineKind::Error) {
      EXPECT_EQ(std::to_string(r.column), row[3]) << row[0];
      EXPECT_EQ(line.substr(r.token_begin, r.token_end - r.token_begin), row[4]) << row[0];
    }
  }
}

}  // namespace
