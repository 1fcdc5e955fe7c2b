// The tool from the outside: formats, outcomes, errors and exit statuses,
// several files, standard input, --count, encode refusals, inspect, threads,
// binary streams, and what an interruption or a closed pipe leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include "run_tool.h"

namespace {

using cli_testing::ReadFile;
using cli_testing::RunTool;
using cli_testing::Scratch;
using cli_testing::WriteFile;

// Frame 1 (line 2) ok, line 3 empty, frame 2 (line 4) invalid at bit 6 after
// two samples, frame 3 (line 5) not hexadecimal text.
constexpr const char* kFrames = "# frames of 8-bit samples\n0x1a0B\n\n120000\n12g4\n";
// A 16-bit frame cut inside its twelfth code: 11 samples, then 17 bits.
constexpr const char* kCut16 = "BB00D306A191FEFF4A000014B5BCF1\n";
// The container header of 8-bit frames.
const std::string kHeader8("\x89MVF\x01\x08\x00\x00", 8);

struct Case {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  std::string out;      // exact standard output
  std::string err;      // text standard error contains ("" = must be empty)
  int status;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Behaviour : public ::testing::TestWithParam<Case> {};

TEST_P(Behaviour, OutputErrorAndStatus) {
  const Case& c = GetParam();
  const auto r = RunTool(c.args, c.input);
  EXPECT_EQ(r.out, c.out);
  if (c.err.empty())
    EXPECT_EQ(r.err, "");
  else
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  EXPECT_EQ(r.status, c.status) << r.err;
}

const Case kCases[] = {
    {"ndjson_every_outcome",
     {"decode", "-w", "8", "-f", "ndjson"},
     kFrames,
     "{\"frame\":1,\"line\":2,\"outcome\":\"ok\",\"samples\":[1,1,247]}\n"
     "{\"frame\":2,\"line\":4,\"outcome\":\"invalid\",\"bit\":6,\"samples\":[1,2]}\n"
     "{\"frame\":3,\"line\":5,\"outcome\":\"error\",\"column\":3,\"message\":\"'g' is not a hexadecimal digit\","
     "\"samples\":[]}\n",
     "<stdin>:5:3: 'g' is not a hexadecimal digit (frame 3)",
     1},
    {"ndjson_is_the_default_off_a_terminal", {"decode", "-w", "8"}, "1a0b\n",
     "{\"frame\":1,\"line\":1,\"outcome\":\"ok\",\"samples\":[1,1,247]}\n", "", 0},
    {"json_array",
     {"decode", "-w", "8", "-f", "json"},
     kFrames,
     "[\n{\"frame\":1,\"line\":2,\"outcome\":\"ok\",\"samples\":[1,1,247]},\n"
     "{\"frame\":2,\"line\":4,\"outcome\":\"invalid\",\"bit\":6,\"samples\":[1,2]},\n"
     "{\"frame\":3,\"line\":5,\"outcome\":\"error\",\"column\":3,\"message\":\"'g' is not a hexadecimal digit\","
     "\"samples\":[]}\n]\n",
     "<stdin>:5:3:",
     1},
    {"json_without_frames", {"decode", "-w", "8", "-f", "json"}, "# nothing\n", "[\n]\n", "", 0},
    {"csv_rows_and_notes_on_standard_error",
     {"decode", "-w", "8", "-f", "csv"},
     kFrames,
     "frame,line,index,value\n1,2,0,1\n1,2,1,1\n1,2,2,247\n2,4,0,1\n2,4,1,2\n",
     "<stdin>:4: invalid code at bit 6, 2 samples before it (frame 2)",
     1},
    {"text",
     {"decode", "-w", "8", "-f", "text"},
     kFrames,
     "1 (line 2): ok, 3 samples: 1 1 247\n2 (line 4): invalid code at bit 6, 2 samples: 1 2\n"
     "3 (line 5): error at column 3: 'g' is not a hexadecimal digit\n",
     "<stdin>:5:3:",
     1},
    {"raw_little_endian_16", {"decode", "-w", "16", "-f", "raw"}, "244690D7C15F00\n",
     std::string("\x05\x00\xfd\xff\xe8\x03\x18\xfc", 8), "", 0},
    {"truncated_ndjson", {"decode", "-w", "16"}, kCut16,
     "{\"frame\":1,\"line\":1,\"outcome\":\"truncated\",\"bit\":103,\"bits_left\":17,"
     "\"samples\":[0,-1,1,-300,300,32767,-32768,0,12,13,11]}\n",
     "", 1},
    {"truncated_text", {"decode", "-w", "16", "-f", "text"}, kCut16,
     "1 (line 1): truncated at bit 103 (17 bits left), 11 samples: 0 -1 1 -300 300 32767 -32768 0 12 13 11\n", "",
     1},
    {"truncated_csv_on_standard_error", {"decode", "-w", "8", "-f", "csv"}, "1a2b\n",
     "frame,line,index,value\n1,1,0,1\n1,1,1,1\n1,1,2,247\n",
     "<stdin>:1: truncated: the frame ends inside a code at bit 13 (3 bits left), 3 samples before it (frame 1)", 1},
    {"truncated_raw_on_standard_error", {"decode", "-w", "8", "-f", "raw"}, "1a2b\n", "\x01\x01\xf7",
     "<stdin>:1: truncated: the frame ends inside a code at bit 13 (3 bits left)", 1},
    {"a_zero_byte_more_than_the_padding_is_truncated", {"decode", "-w", "16", "-f", "text"}, "244690D7C15F0000\n",
     "1 (line 1): truncated at bit 51 (13 bits left), 4 samples: 5 -3 1000 -1000\n", "", 1},
    {"all_ok_exits_0", {"decode", "-w", "16"}, "244690D7C15F00\r\n",
     "{\"frame\":1,\"line\":1,\"outcome\":\"ok\",\"samples\":[5,-3,1000,-1000]}\n", "", 0},
    {"count_exact_leaves_the_rest_unexamined", {"decode", "-w", "8", "--count", "2"}, "1a2b\n",
     "{\"frame\":1,\"line\":1,\"outcome\":\"ok\",\"samples\":[1,1]}\n", "", 0},
    {"count_short", {"decode", "-w", "8", "--count", "5"}, "1a0b\n",
     "{\"frame\":1,\"line\":1,\"outcome\":\"short\",\"wanted\":5,\"samples\":[1,1,247]}\n", "", 1},
    {"count_not_reached_by_a_cut_frame_is_truncated", {"decode", "-w", "8", "--count", "5"}, "1a2b\n",
     "{\"frame\":1,\"line\":1,\"outcome\":\"truncated\",\"bit\":13,\"bits_left\":3,\"samples\":[1,1,247]}\n", "", 1},
    {"count_short_text", {"decode", "-w", "16", "--count", "6", "-f", "text"}, "244690D7C15F00\n",
     "1 (line 1): short, 4 of 6 samples: 5 -3 1000 -1000\n", "", 1},
    {"width_32_extremes", {"decode", "-w", "32"}, "19000000E00400000000\n",
     "{\"frame\":1,\"line\":1,\"outcome\":\"ok\",\"samples\":[-2147483648,2147483647,0]}\n", "", 0},
    {"empty_frame_is_ok", {"decode", "-w", "8"}, "0x\n",
     "{\"frame\":1,\"line\":1,\"outcome\":\"ok\",\"samples\":[]}\n", "", 0},
    {"last_line_without_break", {"decode", "-w", "8"}, "1a0b\n\n1a0b",
     "{\"frame\":1,\"line\":1,\"outcome\":\"ok\",\"samples\":[1,1,247]}\n"
     "{\"frame\":2,\"line\":3,\"outcome\":\"ok\",\"samples\":[1,1,247]}\n",
     "", 0},
    {"huge_thread_count_runs_on_at_most_64", {"decode", "-w", "8", "-j", "100000"}, "1a0b\n",
     "{\"frame\":1,\"line\":1,\"outcome\":\"ok\",\"samples\":[1,1,247]}\n", "", 0},
    {"bad_width_is_a_usage_error", {"decode", "-w", "12"}, "", "", "--width", 2},
    {"missing_width", {"decode"}, "", "", "--width", 2},
    {"unknown_format", {"decode", "-w", "8", "-f", "xml"}, "", "", "--format", 2},
    {"count_zero_refused", {"decode", "-w", "8", "--count", "0"}, "", "", "--count", 2},
    {"no_subcommand", {}, "", "", "subcommand", 2},
    {"missing_file", {"decode", "-w", "8", "/nonexistent/frames.hex"}, "", "",
     "cannot open '/nonexistent/frames.hex'", 2},
    {"directory_is_no_input", {"decode", "-w", "8", "/"}, "", "", "cannot read '/'", 2},
    {"container_of_another_width_refused_before_any_output",
     {"decode", "-w", "16", "--input", "bin", "-f", "json"}, kHeader8 + "\x01\x12", "",
     "<stdin>: a container of 8-bit frames, not 16-bit: decode it with -w 8", 2},
    {"container_of_an_unknown_version_refused", {"decode", "-w", "8", "--input", "bin"},
     std::string("\x89MVF\x02\x08\x00\x00", 8), "", "the container's version is not 1", 2},
    {"container_cut_inside_a_length", {"decode", "-w", "8", "--input", "bin", "-f", "text"},
     kHeader8 + "\x01\x12\x85", "1: stream\n  0: 1 2\n1: ok, 2 samples\n2: error: the container ends inside a frame's length\n",
     "<stdin>: the container ends inside a frame's length (frame 2)", 1},
    {"container_cut_inside_a_frame", {"decode", "-w", "8", "--input", "bin", "-f", "csv"},
     kHeader8 + "\x01\x12\x03\x12", "frame,index,value\n1,0,1\n1,1,2\n2,0,1\n2,1,2\n",
     "<stdin>: the container ends inside frame 2, after 1 of its 3 bytes", 1},
    {"container_of_no_frame", {"decode", "-w", "8", "--input", "bin", "-f", "json"}, kHeader8, "[\n]\n", "", 0},
    {"empty_plain_stream_is_one_empty_frame", {"decode", "-w", "8", "--input", "bin"}, "",
     "{\"frame\":1,\"samples\":[],\"outcome\":\"ok\",\"count\":0}\n", "", 0},
    {"encode_hex", {"encode", "-w", "16"}, "5, -3 1000;-1000\n\n# skipped\n0\n", "244690D7C15F00\n03\n", "", 0},
    {"encode_bin_is_a_container", {"encode", "-w", "8", "-f", "bin"}, "1 2\n\n1,2,3\n",
     kHeader8 + "\x01\x12" + std::string("\x02\x92\x00", 3), "", 0},
    {"encode_bin_of_no_series_is_a_header", {"encode", "-w", "8", "-f", "bin"}, "# nothing\n", kHeader8, "", 0},
    {"encode_bin_stops_at_a_bad_series", {"encode", "-w", "8", "-f", "bin"}, "1 2\n1a\n3\n", kHeader8 + "\x01\x12",
     "<stdin>:2:2: '1a' is not an integer (series 2)", 1},
    {"encode_stops_at_the_first_bad_series", {"encode", "-w", "8"}, "1 2\n# two\n1 2\n0 300 1\n1,2\nzz\n1\n1;2\n",
     "12\n12\n", "<stdin>:4:3: 300 is out of range for width 8 (0..255) (series 3)\n"
     "morvela encode: stopped at series 3: 2 frames written before it, nothing after it\n", 1},
    {"encode_out_of_range_16", {"encode", "-w", "16"}, "  -32769\n", "",
     "<stdin>:1:3: -32769 is out of range for width 16 (-32768..32767) (series 1)", 1},
    {"encode_stream_is_the_bare_frame", {"encode", "-w", "8", "-f", "stream"}, "# one\n1 2\n\n", "\x12", "", 0},
    {"encode_stream_refuses_a_second_series", {"encode", "-w", "8", "-f", "stream"}, "1 2\n\n3\n", "",
     "<stdin>:3: --format stream writes one series, and this is a second one", 2},
    {"encode_stream_refuses_no_series", {"encode", "-w", "8", "-f", "stream"}, "", "", "the input holds none", 2},
    {"inspect_bad_hex", {"inspect", "-w", "8", "12x"}, "", "", "column 3: 'x' is not a hexadecimal digit", 2},
    {"inspect_empty", {"inspect", "-w", "8", ""}, "", "", "the frame is empty", 2},
};

INSTANTIATE_TEST_SUITE_P(Tool, Behaviour, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Help, ForTheToolAndEachSubcommand) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"decode", "--help"}, {"encode", "--help"}, {"inspect", "--help"}}) {
    const auto r = RunTool(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--"), std::string::npos) << r.out;
  }
  const auto decode = RunTool({"decode", "--help"});
  for (const char* word : {"--width", "--input", "--count", "--format", "--threads", "ndjson", "short"})
    EXPECT_NE(decode.out.find(word), std::string::npos) << word;
  const auto version = RunTool({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("1.1.0"), std::string::npos);
}

TEST(Files, SeveralFilesNameEachRecordAndStandardInputIsNamedStdin) {
  Scratch scratch;
  const auto a = scratch / "a.hex";
  const auto b = scratch / "b,\"q\".hex";
  WriteFile(a, "1a0b\n");
  WriteFile(b, "\nzz\n");
  const auto ndjson = RunTool({"decode", "-w", "8", a.string(), "-", b.string()}, "120000\n");
  EXPECT_EQ(ndjson.out,
            "{\"file\":\"" + a.string() + "\",\"frame\":1,\"line\":1,\"outcome\":\"ok\",\"samples\":[1,1,247]}\n"
            "{\"file\":\"<stdin>\",\"frame\":1,\"line\":1,\"outcome\":\"invalid\",\"bit\":6,\"samples\":[1,2]}\n"
            "{\"file\":\"" + scratch.operator/("b,\\\"q\\\".hex").string() +
            "\",\"frame\":1,\"line\":2,\"outcome\":\"error\",\"column\":1,\"message\":\"'z' is not a hexadecimal "
            "digit\",\"samples\":[]}\n");
  EXPECT_EQ(ndjson.err, b.string() + ":2:1: 'z' is not a hexadecimal digit (frame 1)\n");
  EXPECT_EQ(ndjson.status, 1);

  const auto csv = RunTool({"decode", "-w", "8", "-f", "csv", a.string(), b.string()});
  EXPECT_EQ(csv.out, "file,frame,line,index,value\n" + a.string() + ",1,1,0,1\n" + a.string() + ",1,1,1,1\n" +
                         a.string() + ",1,1,2,247\n");
  const auto text = RunTool({"decode", "-w", "8", "-f", "text", a.string()});
  EXPECT_EQ(text.out, "1 (line 1): ok, 3 samples: 1 1 247\n");

  // One unreadable file among several: nothing is decoded, the file is named.
  const auto missing = RunTool({"decode", "-w", "8", a.string(), (scratch / "none.hex").string()});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("none.hex"), std::string::npos);

  // A container of another width among binary files: refused before any
  // file is decoded.
  WriteFile(scratch / "w8.bin", std::string("\x89MVF\x01\x08\x00\x00\x01\x12", 10));
  WriteFile(scratch / "w16.bin", std::string("\x89MVF\x01\x10\x00\x00\x01\x12", 10));
  const auto refused = RunTool({"decode", "-w", "8", "--input", "bin", "-f", "json", (scratch / "w8.bin").string(),
                                (scratch / "w16.bin").string()});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "morvela: " + (scratch / "w16.bin").string() +
                             ": a container of 16-bit frames, not 8-bit: decode it with -w 16\n");
}

// A file of many frames, larger than a batch, so that several threads share it.
std::string ManyFrames(std::size_t lines) {
  std::mt19937 rng(7);
  std::string text;
  static constexpr char kDigits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < lines; ++i) {
    if (i % 97 == 0) text += "# comment\n";
    if (i % 1013 == 0) text += "0x12 3g\n";  // an error now and then
    const std::size_t bytes = 1 + rng() % 120;
    for (std::size_t b = 0; b < bytes; ++b) {
      const unsigned v = rng() % 256;
      text.push_back(kDigits[v >> 4]);
      text.push_back(kDigits[v & 15]);
    }
    text += '\n';
  }
  return text;
}

TEST(Threads, OutputIsTheSameWhateverTheThreadCountAndInInputOrder) {
  Scratch scratch;
  const auto input = scratch / "many.hex";
  WriteFile(input, ManyFrames(30000));  // about 3.6 MB: several batches
  for (const char* format : {"ndjson", "csv", "json"}) {
    SCOPED_TRACE(format);
    const auto one = RunTool({"decode", "-w", "16", "-f", format, "-j", "1", input.string()});
    const auto three = RunTool({"decode", "-w", "16", "-f", format, "-j", "3", input.string()});
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(three.status, 1);
    EXPECT_EQ(one.out, three.out);
    EXPECT_EQ(one.err, three.err);
  }
  // Records come in input order: frames numbered 1, 2, 3... (comments not
  // counted, unparseable lines counted), lines increasing.
  const auto r = RunTool({"decode", "-w", "8", "-j", "2", input.string()});
  std::uint64_t last_line = 0;
  std::size_t records = 0;
  for (std::size_t at = r.out.find("\"frame\":"); at != std::string::npos; at = r.out.find("\"frame\":", at + 1)) {
    char* end = nullptr;
    const std::uint64_t frame = std::strtoull(r.out.c_str() + at + 8, &end, 10);
    ASSERT_EQ(std::string(end, 8), ",\"line\":");
    const std::uint64_t line = std::strtoull(end + 8, nullptr, 10);
    EXPECT_EQ(frame, records + 1);
    EXPECT_GT(line, last_line);
    last_line = line;
    ++records;
  }
  EXPECT_EQ(records, 30000u + 30u);
  EXPECT_EQ(last_line, 30000u + 30u + 310u);
}

// A long quiet 8-bit series and its stream, written through the tool itself.
std::vector<std::uint8_t> QuietSeries(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> series(n);
  std::uint8_t value = 0;
  for (auto& s : series) {
    const unsigned r = rng() % 1000;
    value = static_cast<std::uint8_t>(value + (r < 400 ? 0 : r < 700 ? 1 : r < 997 ? -1 : 100));
    s = value;
  }
  return series;
}

TEST(Binary, LongStreamsDecodeOverManyCallsLikeOneFrame) {
  Scratch scratch;
  // 3.5 million samples: several input chunks and several sample runs.
  const auto series = QuietSeries(3'500'000, 11);
  std::string values;
  for (auto s : series) values += std::to_string(s) + ' ';
  values += '\n';
  WriteFile(scratch / "series.txt", values);
  const auto encoded = RunTool({"encode", "-w", "8", "-f", "stream", (scratch / "series.txt").string()});
  ASSERT_EQ(encoded.status, 0) << encoded.err;
  WriteFile(scratch / "stream.bin", encoded.out);

  const auto raw = RunTool({"decode", "-w", "8", "--input", "bin", "-f", "raw", (scratch / "stream.bin").string()});
  EXPECT_EQ(raw.status, 0) << raw.err;
  EXPECT_EQ(raw.out, std::string(series.begin(), series.end()));

  // The same series in a container: the same samples, as frame 1.
  const auto container = RunTool({"encode", "-w", "8", "-f", "bin", (scratch / "series.txt").string()});
  ASSERT_EQ(container.status, 0) << container.err;
  const auto from_container = RunTool({"decode", "-w", "8", "--input", "bin", "-f", "raw"}, container.out);
  EXPECT_EQ(from_container.status, 0) << from_container.err;
  EXPECT_TRUE(from_container.out == raw.out);

  const auto counted = RunTool({"decode", "-w", "8", "--input", "bin", "-f", "raw", "--count", "2000000"},
                           encoded.out);
  EXPECT_EQ(counted.status, 0);
  EXPECT_EQ(counted.out, std::string(series.begin(), series.begin() + 2000000));

  const auto ndjson = RunTool({"decode", "-w", "8", "--input", "bin", "--count", "3"}, encoded.out);
  EXPECT_EQ(ndjson.out, "{\"frame\":1,\"samples\":[" + std::to_string(series[0]) + "," + std::to_string(series[1]) +
                            "," + std::to_string(series[2]) + "],\"outcome\":\"ok\",\"count\":3}\n");

  // An invalid code deep in the stream: its bit offset counts from the stream's start.
  // (The stream is about 1.15 MB: the cut falls in the second input chunk.)
  ASSERT_GT(encoded.out.size(), 1'100'000u);
  std::string broken = encoded.out.substr(0, 1'100'000) + std::string(4, '\0');
  const auto invalid = RunTool({"decode", "-w", "8", "--input", "bin", "-f", "csv", "-"}, broken);
  EXPECT_EQ(invalid.status, 1);
  EXPECT_NE(invalid.err.find("<stdin>: invalid code at bit "), std::string::npos) << invalid.err;
  const auto text = RunTool({"decode", "-w", "8", "--input", "bin", "-f", "ndjson"}, broken);
  const std::size_t at = text.out.find("\"outcome\":\"invalid\",\"bit\":");
  ASSERT_NE(at, std::string::npos);
  const std::uint64_t bit = std::stoull(text.out.substr(at + 26));
  EXPECT_GE(bit, 8u * 1'100'000 - 13);
  EXPECT_LE(bit, 8u * 1'100'000);

  const auto short_stream = RunTool({"decode", "-w", "8", "--input", "bin", "-f", "raw", "--count", "4000000"},
                                encoded.out);
  EXPECT_EQ(short_stream.status, 1);
  EXPECT_NE(short_stream.err.find("short: the stream ended after 3500000 of 4000000 samples (frame 1)"),
            std::string::npos);
}

// A stream cut anywhere is truncated unless the cut falls after a whole code
// with only zero bits after it: the samples before the cut, and the bits left,
// agree with the same frame given as hexadecimal text.
TEST(Binary, CutStreamsAreTruncatedWithTheSamplesBeforeTheCut) {
  Scratch scratch;
  const auto series = QuietSeries(5000, 3);
  std::string values;
  for (auto s : series) values += std::to_string(s) + ' ';
  const auto encoded = RunTool({"encode", "-w", "8", "-f", "stream"}, values + "\n");
  ASSERT_EQ(encoded.status, 0) << encoded.err;
  ASSERT_GT(encoded.out.size(), 1000u);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::size_t truncated = 0, ok = 0;
  for (std::size_t cut : {1u, 2u, 3u, 5u, 7u, 11u, 100u, 500u, 777u, 999u, 1000u}) {
    SCOPED_TRACE(cut);
    const std::string part = encoded.out.substr(0, cut);
    const auto bin = RunTool({"decode", "-w", "8", "--input", "bin", "-f", "ndjson"}, part);
    std::string hex;
    for (unsigned char c : part) {
      hex.push_back(kDigits[c >> 4]);
      hex.push_back(kDigits[c & 15]);
    }
    const auto text = RunTool({"decode", "-w", "8", "-f", "ndjson"}, hex + "\n");
    // The same outcome, bits and samples, in the stream record's order.
    const std::size_t samples = text.out.find(",\"samples\":[");
    ASSERT_NE(samples, std::string::npos) << text.out;
    const std::size_t outcome = text.out.find(",\"outcome\"");
    const std::string fields = text.out.substr(outcome, samples - outcome);
    const std::string list = text.out.substr(samples + 12, text.out.size() - samples - 12 - 3);
    const std::size_t count = list.empty() ? 0 : std::count(list.begin(), list.end(), ',') + 1;
    EXPECT_EQ(bin.out, "{\"frame\":1,\"samples\":[" + list + "]" + fields + ",\"count\":" + std::to_string(count) +
                           "}\n");
    EXPECT_EQ(bin.status, text.status);
    // The samples are the series' first ones.
    std::string first;
    for (std::size_t i = 0; i < count; ++i) first += (i ? "," : "") + std::to_string(series[i]);
    EXPECT_EQ(list, first);
    if (fields.find("truncated") != std::string::npos) ++truncated;
    if (fields == ",\"outcome\":\"ok\"") ++ok;
  }
  // Both ends come up among these cuts.
  EXPECT_GE(truncated, 2u);
  EXPECT_GE(ok, 1u);
}

// A hexadecimal line too long to hold (several MB) is decoded as it is read:
// the samples are the same as from its bytes as a binary stream, the record
// is a stream record, and a line that turns out bad keeps its frame number.
TEST(LongLines, DecodeAsTheyAreReadWithTheirFrameAndLine) {
  Scratch scratch;
  const auto series = QuietSeries(6'000'000, 5);
  std::string values;
  for (auto s : series) values += std::to_string(s) + ' ';
  WriteFile(scratch / "series.txt", values + "\n");
  const auto encoded = RunTool({"encode", "-w", "8", (scratch / "series.txt").string()});
  ASSERT_EQ(encoded.status, 0) << encoded.err;
  const std::string line = encoded.out.substr(0, encoded.out.size() - 1);
  ASSERT_GT(line.size(), 3'000'000u);
  const std::string long_comment = "# " + std::string(3'000'000, 'c');
  WriteFile(scratch / "long.hex", "12\n" + long_comment + "\n" + std::string(2'000'000, ' ') + "\n0x" + line +
                                      "\n" + line + "zz " + "\n1a0b");
  const auto raw = RunTool({"decode", "-w", "8", "-f", "raw", (scratch / "long.hex").string()});
  EXPECT_EQ(raw.status, 1);
  // Frame 1 (12), frame 2 the long line, frame 3 its copy up to the bad
  // text, frame 4 the last line.
  const auto first = RunTool({"decode", "-w", "8", "-f", "raw"}, "12\n");
  const std::string expected = first.out + std::string(series.begin(), series.end()) +
                               std::string(series.begin(), series.end()) + "\x01\x01\xf7";
  EXPECT_TRUE(raw.out == expected) << raw.out.size() << " bytes, expected " << expected.size();
  EXPECT_NE(raw.err.find("long.hex:5:" + std::to_string(line.size() + 1) + ": 'z' is not a hexadecimal digit (frame 3)"),
            std::string::npos)
      << raw.err;

  const auto ndjson = RunTool({"decode", "-w", "8", "-f", "ndjson", (scratch / "long.hex").string()});
  std::vector<std::string> records;
  for (std::size_t at = 0; at < ndjson.out.size();) {
    const std::size_t end = ndjson.out.find('\n', at);
    records.push_back(ndjson.out.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(records.size(), 4u);
  const std::string opening = "{\"frame\":2,\"line\":4,\"samples\":[" + std::to_string(series[0]) + ",";
  EXPECT_EQ(records[1].substr(0, opening.size()), opening);
  EXPECT_NE(records[1].find("],\"outcome\":\"ok\",\"count\":6000000}"), std::string::npos);
  EXPECT_EQ(records[2].substr(0, 31), "{\"frame\":3,\"line\":5,\"samples\":[");
  EXPECT_NE(records[2].find("],\"outcome\":\"error\",\"column\":" + std::to_string(line.size() + 1) +
                            ",\"message\":\"'z' is not a hexadecimal digit\",\"count\":6000000}"),
            std::string::npos);
  EXPECT_EQ(records[3], "{\"frame\":4,\"line\":6,\"outcome\":\"ok\",\"samples\":[1,1,247]}");
}

TEST(Inspect, EachCodeWithItsOffsetBitsClassStepAndSample) {
  // 0 1 2 66 65 200 180 at width 8: classes, escapes and padding.
  const auto r = RunTool({"inspect", "-w", "8", "4B29E49C8005"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Each code's bit, its byte and bit in the byte, its bits, class, step and sample.
  for (const char* line : {"       0       0:0  11                                     class 0              +0            0",
                           "       5       0:5  01 0                                   class 1              +1            2",
                           "       8       1:0  1001 01000010                          escape                            66",
                           "      35       4:3  00001 10100                            class 5             -20          180",
                           "      45       5:5  000                                    padding",
                           "3 bits left, all 0: the padding of the last byte",
                           "summary: ok: 7 samples (2 escapes), 45 of 48 bits"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;

  const auto bad = RunTool({"inspect", "-w", "8", "120000"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("       6       0:6  0000000000000                          invalid"), std::string::npos)
      << bad.out;
  EXPECT_NE(bad.out.find("class 17, whose codes are 26 bits long: beyond the width's reach"), std::string::npos);
  EXPECT_NE(bad.out.find("summary: invalid code at bit 6: decoding stops there with 2 samples"), std::string::npos);

  // Bits left that are not padding: a code cut off by the frame's end.
  const auto cut = RunTool({"inspect", "-w", "8", "1a2b"});
  EXPECT_EQ(cut.status, 1);
  for (const char* line : {"      13       1:5  100                                    cut",
                           "3 bits left: a 1 bit, so not padding: a code cut off by the frame's end",
                           "summary: truncated at bit 13 (3 bits left): the frame ends inside a code, 3 samples"})
    EXPECT_NE(cut.out.find(line), std::string::npos) << line << "\n" << cut.out;
  const auto zeros = RunTool({"inspect", "-w", "16", "00"});
  EXPECT_EQ(zeros.status, 1);
  EXPECT_NE(zeros.out.find("8 bits left: more than the padding of a byte: a code cut off"), std::string::npos)
      << zeros.out;
}

TEST(Interruption, AClosedPipeEndsTheToolQuietly) {
  Scratch scratch;
  WriteFile(scratch / "many.hex", ManyFrames(20000));
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The reader goes away at once: the tool must stop without a crash or a message.
  close(fds[0]);
  std::vector<std::string> argv_text{MORVELA_TOOL, "decode", "-w", "8", (scratch / "many.hex").string()};
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, (scratch / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(cli_testing::StatusOf(status), 141);
  // The frames' own messages may come; nothing about the output.
  EXPECT_EQ(ReadFile(scratch / "err").find("cannot write"), std::string::npos);
}

TEST(Interruption, SigintLeavesWholeRecordsAndAClosedJsonArray) {
  Scratch scratch;
  // Standard input is a pipe that stays open: the tool waits for more frames
  // after the first ones, and is interrupted there.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string frames = ManyFrames(2000);
  std::vector<std::string> argv_text{MORVELA_TOOL, "decode", "-w", "8", "-f", "json"};
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  posix_spawn_file_actions_addopen(&actions, 1, (scratch / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (scratch / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[0]);
  ASSERT_EQ(write(fds[1], frames.data(), frames.size()), static_cast<ssize_t>(frames.size()));
  // Wait until the records of what was sent are out, then interrupt.
  for (int i = 0; i < 500 && ReadFile(scratch / "out").size() < 1000; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  close(fds[1]);
  EXPECT_EQ(cli_testing::StatusOf(status), 130);
  EXPECT_NE(ReadFile(scratch / "err").find("interrupted"), std::string::npos);
  const std::string out = ReadFile(scratch / "out");
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(out.substr(0, 2), "[\n");
  EXPECT_EQ(out.substr(out.size() - 3), "\n]\n");
  // Every line between is one whole record.
  std::size_t records = 0;
  for (std::size_t at = 2; at < out.size() - 2;) {
    const std::size_t end = out.find('\n', at);
    std::string line = out.substr(at, end - at);
    if (line.back() == ',') line.pop_back();
    EXPECT_EQ(line.front(), '{');
    EXPECT_EQ(line.back(), '}');
    ++records;
    at = end + 1;
  }
  EXPECT_EQ(records, 2000u + 2u);
}

}  // namespace
