// The tool from the outside: formats, outcomes, errors and exit statuses,
// several files, standard input, --count, encode refusals, inspect, threads,
// binary streams, and what an interruption or a closed pipe leaves behind;
// the command line's words (wrong values, options given twice, mistyped
// names, help, the version), --outcome and the summary, -o FILE, failed
// writes, text with a byte-order mark or invisible characters, inspect from
// files, and the man page and completion written from the same definitions.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <thread>

#include "run_tool.h"

namespace {

using cli_testing::ReadFile;
using cli_testing::RunTool;
using cli_testing::RunToolTo;
using cli_testing::Scratch;
using cli_testing::WriteFile;

// Frame 1 (line 2) ok, line 3 empty, frame 2 (line 4) invalid at bit 6 after
// two samples, frame 3 (line 5) not hexadecimal text.
constexpr const char* kFrames = "# frames of 8-bit samples\n0x1a0B\n\n120000\n12g4\n";
// A 16-bit frame cut inside its twelfth code: 11 samples, then 17 bits.
constexpr const char* kCut16 = "BB00D306A191FEFF4A000014B5BCF1\n";
// The container header of 8-bit frames.
const std::string kHeader8("\x89MVF\x01\x08\x00\x00", 8);
// A container of two 8-bit frames: 1 2, then 1 2 3.
const std::string kContainer8 = kHeader8 + "\x01\x12" + std::string("\x02\x92\x00", 3);

// One run of the tool with what it must print and how it must end. The tables fill the fields by
// position, and input, out and err share one type, so reordering them would still compile while
// the expectations quietly change places.
struct Case {
  // Becomes the last part of the test's name, so it may hold letters, digits and underscores, and
  // two cases cannot share one: GoogleTest refuses bad or duplicate parameter names at startup.
  const char* name;
  std::vector<std::string> args;
  std::string input;
  std::string out;      // exact standard output
  std::string err;      // text standard error contains ("" = must be empty)
  // In the table, 0 means everything asked for came out, 1 that a frame was not ok or a series
  // stopped encode or inspect met a bad code, and 2 that the command line or an input was refused.
  int status;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it, a failing parameter would be described as a dump of the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Carries no state of its own: a case reaches the test through GetParam, and RunTool gives each
// run a fresh scratch folder, so cases can run in any order or alone.
class Behaviour : public ::testing::TestWithParam<Case> {};

// RunTool connects the three standard streams to files, never to a terminal. The expectations rest
// on that: ndjson is the default format there, and no summary is added to standard error unless
// --summary asks for it. The checks are EXPECTs, so one failing run shows its output, messages and
// status together.
TEST_P(Behaviour, OutputErrorAndStatus) {
  const Case& c = GetParam();
  const auto r = RunTool(c.args, c.input);
  EXPECT_EQ(r.out, c.out);
  // Standard error is compared whole only when nothing is expected there. Otherwise a substring is
  // enough, which leaves room for a further note, the hint to run --help, or whatever the summary
  // prints after its counts.
  if (c.err.empty())
    EXPECT_EQ(r.err, "");
  else
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  // The text of standard error goes with a wrong status, since that is where the tool says why it
  // stopped.
  EXPECT_EQ(r.status, c.status) << r.err;
}

// Bits are read least significant first, so 1a0b is 010 11 00011010 000: steps +1, 0 and -10, then
// three padding bits. From 0 that gives 1, 1 and 247, as 1 - 10 wraps at 8 bits. In 1a2b the last
// three bits are 100 instead, hence truncated at bit 13. Text with a zero byte needs std::string
// with a length, because a plain literal would end at the first zero. The entries copy kHeader8
// and kContainer8, which must therefore be defined earlier in the file.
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

    // The command line in words.
    {"width_in_words", {"decode", "-w", "eight"}, "", "",
     "morvela decode: -w/--width must be 8, 16 or 32, not 'eight'\nRun 'morvela decode --help'", 2},
    {"width_in_words_for_encode", {"encode", "--width=12"}, "", "", "-w/--width must be 8, 16 or 32, not '12'", 2},
    {"width_required", {"inspect", "12"}, "", "", "morvela inspect: -w/--width is required: 8, 16 or 32", 2},
    {"threads_given_twice", {"decode", "-w", "8", "-j", "2", "-j", "3"}, "", "",
     "morvela decode: -j/--threads is given twice ('2' and '3'): give it once", 2},
    {"width_given_three_times", {"decode", "-w", "8", "--width", "8", "-w16"}, "", "",
     "-w/--width is given 3 times ('8', '8' and '16'): give it once", 2},
    {"threads_in_words", {"decode", "-w", "8", "-j", "-1"}, "", "",
     "-j/--threads must be a whole number of threads (0: one per core), not '-1'", 2},
    {"count_in_words", {"decode", "-w", "8", "--count", "ten"}, "", "",
     "--count must be a whole number of samples, 1 or more, not 'ten'", 2},
    {"count_too_large", {"decode", "-w", "8", "--count", "99999999999999999999"}, "", "",
     "--count '99999999999999999999' is too large", 2},
    {"format_in_words", {"decode", "-w", "8", "-f", "xml"}, "", "",
     "-f/--format must be ndjson, json, csv, text or raw, not 'xml'", 2},
    {"value_missing", {"decode", "-w"}, "", "", "morvela decode: -w/--width needs a value (W)", 2},
    {"mistyped_subcommand", {"deocde", "-w", "8"}, "", "",
     "morvela: 'deocde' is not a morvela subcommand: did you mean 'decode'?\nRun 'morvela --help'", 2},
    {"subcommand_started", {"insp"}, "", "", "'insp' is not a morvela subcommand: did you mean 'inspect'?", 2},
    {"unknown_word_without_a_near_name", {"frobnicate"}, "", "", "'frobnicate' is not a morvela subcommand\n", 2},
    {"mistyped_option", {"decode", "-w", "8", "--fromat", "csv"}, "", "",
     "morvela decode: unknown option '--fromat': did you mean '--format'?", 2},
    {"mistyped_option_with_value", {"encode", "-w", "8", "--wdith=8"}, "", "",
     "unknown option '--wdith': did you mean '--width'?", 2},
    {"unknown_letter_is_not_guessed", {"decode", "-w", "8", "-x"}, "", "",
     "morvela decode: unknown option '-x'\nRun", 2},
    {"subcommand_option_before_the_subcommand", {"-w", "8", "decode"}, "", "",
     "morvela: '-w' is an option of decode, encode and inspect: write it after the subcommand (morvela decode -w "
     "...)", 2},
    {"inspect_takes_one_input", {"inspect", "-w", "8", "12", "34"}, "", "",
     "morvela inspect: unexpected argument '34'", 2},
    {"version_short", {"-V"}, "", "morvela 1.1.0\n", "", 0},
    {"version_long", {"--version"}, "", "morvela 1.1.0\n", "", 0},
    {"help_of_a_mistyped_command", {"help", "encdoe"}, "", "",
     "morvela help: 'encdoe' is not a morvela subcommand: did you mean 'encode'?", 2},

    // Records of some outcomes only; frames keep their numbers.
    {"only_bad", {"decode", "-w", "8", "--only-bad"}, kFrames,
     "{\"frame\":2,\"line\":4,\"outcome\":\"invalid\",\"bit\":6,\"samples\":[1,2]}\n"
     "{\"frame\":3,\"line\":5,\"outcome\":\"error\",\"column\":3,\"message\":\"'g' is not a hexadecimal digit\","
     "\"samples\":[]}\n",
     "<stdin>:5:3: 'g' is not a hexadecimal digit (frame 3)", 1},
    {"outcome_invalid_as_csv", {"decode", "-w", "8", "--outcome", "invalid", "-f", "csv"}, kFrames,
     "frame,line,index,value\n2,4,0,1\n2,4,1,2\n", "<stdin>:4: invalid code at bit 6", 1},
    {"outcome_ok_as_json", {"decode", "-w", "8", "--outcome=ok", "-f", "json", "-q"}, kFrames,
     "[\n{\"frame\":1,\"line\":2,\"outcome\":\"ok\",\"samples\":[1,1,247]}\n]\n", "", 1},
    {"outcome_of_no_frame_as_json", {"decode", "-w", "8", "--outcome", "truncated", "-f", "json"}, kFrames,
     "[\n]\n", "<stdin>:5:3:", 1},
    {"only_bad_of_a_container", {"decode", "-w", "8", "--input", "bin", "--only-bad", "-f", "text"},
     kHeader8 + "\x01\x12\x03\x12", "2: stream\n  0: 1 2\n2: truncated at bit 6 (2 bits left), 2 samples\n",
     "<stdin>: the container ends inside frame 2", 1},
    {"outcome_list_in_words", {"decode", "-w", "8", "--outcome", "ok,bad"}, "", "",
     "--outcome must list outcomes among ok, truncated, invalid, short and error, not 'bad'", 2},
    {"only_bad_with_an_outcome_list", {"decode", "-w", "8", "--only-bad", "--outcome", "ok"}, "", "",
     "--only-bad and --outcome cannot be given together", 2},

    // Standard error: -q leaves out the notes on single frames, the summary
    // comes on request (and on a terminal).
    {"quiet_csv_says_nothing_of_frames", {"decode", "-w", "8", "-f", "csv", "-q"}, kFrames,
     "frame,line,index,value\n1,2,0,1\n1,2,1,1\n1,2,2,247\n2,4,0,1\n2,4,1,2\n", "", 1},
    {"quiet_still_names_an_unreadable_input", {"decode", "-w", "8", "-q", "/nonexistent/x.hex"}, "", "",
     "cannot open '/nonexistent/x.hex'", 2},
    {"summary", {"decode", "-w", "8", "--summary", "-q"}, kFrames,
     "{\"frame\":1,\"line\":2,\"outcome\":\"ok\",\"samples\":[1,1,247]}\n"
     "{\"frame\":2,\"line\":4,\"outcome\":\"invalid\",\"bit\":6,\"samples\":[1,2]}\n"
     "{\"frame\":3,\"line\":5,\"outcome\":\"error\",\"column\":3,\"message\":\"'g' is not a hexadecimal digit\","
     "\"samples\":[]}\n",
     "morvela decode: 3 frames: 1 ok, 0 truncated, 1 invalid, 1 error; 5 samples; ", 1},
    {"summary_with_count_and_a_filter", {"decode", "-w", "8", "--count", "3", "--only-bad", "--summary", "-f", "csv"},
     "1a0b\n12\n", "frame,line,index,value\n2,2,0,1\n2,2,1,2\n",
     "morvela decode: 2 frames: 1 ok, 0 truncated, 0 invalid, 1 short, 0 errors; 5 samples; 1 record written; ", 1},

    // Text: a byte-order mark at the start is no text; invisible characters
    // and control bytes are named, never printed as they are.
    {"byte_order_mark_skipped", {"decode", "-w", "8"}, "\xEF\xBB\xBF" "1a0b\n",
     "{\"frame\":1,\"line\":1,\"outcome\":\"ok\",\"samples\":[1,1,247]}\n", "", 0},
    {"byte_order_mark_before_a_comment", {"decode", "-w", "8", "-f", "csv"}, "\xEF\xBB\xBF# x\n12\n",
     "frame,line,index,value\n1,2,0,1\n1,2,1,2\n", "", 0},
    {"byte_order_mark_skipped_by_encode", {"encode", "-w", "8"}, "\xEF\xBB\xBF" "1 2\n", "12\n", "", 0},
    {"byte_order_mark_inside_is_named", {"decode", "-w", "8", "-f", "text"}, "12\n\xEF\xBB\xBF" "12\n",
     "1 (line 1): ok, 2 samples: 1 2\n2 (line 2): error at column 1: U+FEFF (byte-order mark) is not a hexadecimal "
     "digit\n",
     "<stdin>:2:1: U+FEFF (byte-order mark) is not a hexadecimal digit (frame 2)", 1},
    {"no_break_space_is_named", {"decode", "-w", "8", "-f", "text"}, "1a\xC2\xA0" "0b\n",
     "1 (line 1): error at column 3: U+00A0 (no-break space) is not a hexadecimal digit\n",
     "<stdin>:1:3: U+00A0 (no-break space) is not a hexadecimal digit (frame 1)", 1},
    {"control_byte_in_a_series_is_escaped", {"encode", "-w", "8"}, "1 2\x07\n", "",
     "<stdin>:1:4: '2<0x07>' is not an integer (series 1)", 1},

    // inspect: frame N of a file or of standard input.
    {"inspect_frame_of_standard_input", {"inspect", "-w", "8", "--frame", "2"}, kFrames,
     "<stdin>: frame 2 (line 4) of 3 bytes (24 bits) at width 8; bits are read least significant first in each "
     "byte and shown in reading order\n"
     "     bit  byte:bit  bits                                   code               step       sample\n"
     "       0       0:0  01 0                                   class 1              +1            1\n"
     "       3       0:3  01 0                                   class 1              +1            2\n"
     "       6       0:6  0000000000000                          invalid\n"
     "                    ^ these bits begin like class 17, whose codes are 26 bits long: beyond the width's reach "
     "(a width-8 decoder reads at most 13 bits for a code)\n"
     "summary: invalid code at bit 6: decoding stops there with 2 samples (0 escapes), 6 of 24 bits in codes\n",
     "", 1},
    {"inspect_no_such_frame", {"inspect", "-w", "8", "--frame", "9000", "-"}, kFrames, "",
     "morvela inspect: <stdin> holds 3 frames: there is no frame 9000", 2},
    {"inspect_frame_that_is_no_hexadecimal_text", {"inspect", "-w", "8", "--frame", "3", "-"}, kFrames, "",
     "morvela inspect: <stdin>:5:3: 'g' is not a hexadecimal digit (frame 3)", 2},
    {"inspect_neither_file_nor_frame", {"inspect", "-w", "8", "zz"}, "", "",
     "'zz' is no file, and no frame of hexadecimal text (column 1: 'z' is not a hexadecimal digit)", 2},
    {"inspect_missing_file", {"inspect", "-w", "8", "/nonexistent/frames.hex"}, "", "",
     "cannot open '/nonexistent/frames.hex': No such file or directory", 2},
    {"inspect_frame_zero", {"inspect", "-w", "8", "--frame", "0", "12"}, "", "",
     "--frame must be a frame number, 1 or more, not '0'", 2},
    {"inspect_container_of_another_width", {"inspect", "-w", "16", "--input", "bin"}, kContainer8, "",
     "<stdin>: a container of 8-bit frames, not 16-bit: inspect it with -w 8", 2},
    {"inspect_container_without_that_frame", {"inspect", "-w", "8", "--input", "bin", "--frame", "3"},
     kContainer8, "", "<stdin> holds 2 frames: there is no frame 3", 2},
    {"inspect_plain_stream_is_frame_1", {"inspect", "-w", "8", "--input", "bin", "--frame", "2"}, "\x12", "",
     "<stdin> is no container: its bytes are one frame (frame 1): there is no frame 2", 2},
};

// Names the tests Tool/Behaviour.OutputErrorAndStatus/<name>, so a single case can be picked with
// a filter. Without the lambda they would be numbered, and inserting a case would renumber those
// after it.
INSTANTIATE_TEST_SUITE_P(Tool, Behaviour, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every way of asking for help gives the same text, and the tool's help
// lists every exit status.
TEST(Help, TheHelpSubcommandAndTheExitStatuses) {
  // The subcommands are listed by hand here and in the other help and manual tests, so a new one
  // has to be added in each place to be covered.
  for (const char* command : {"decode", "encode", "inspect"}) {
    // Adds the subcommand to any failure message in this pass, as the checks below read the same
    // for the three of them.
    SCOPED_TRACE(command);
    const auto flag = RunTool({command, "--help"});
    const auto word = RunTool({"help", command});
    EXPECT_EQ(word.status, 0);
    EXPECT_EQ(word.out, flag.out);
    // The leading line break ties the usage to the start of a line and means something is printed
    // before it. The subcommand and [OPTIONS] show that the text belongs to this command and is
    // not the tool's general help.
    EXPECT_NE(word.out.find("\nUsage: morvela " + std::string(command) + " [OPTIONS]"), std::string::npos) << word.out;
  }
  const auto tool = RunTool({"help"});
  EXPECT_EQ(tool.out, RunTool({"--help"}).out);
  // The line break, two blanks and the blank after the number pin each status to the start of its
  // own indented line. A bare 1 would be found inside 130 or 141 and prove nothing.
  for (const char* status : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  130 ", "\n  141 "})
    EXPECT_NE(tool.out.find(status), std::string::npos) << status << "\n" << tool.out;
  for (const char* option : {"-V,--version", "decode", "encode", "inspect", "help"})
    EXPECT_NE(tool.out.find(option), std::string::npos) << option;
  // --count's help says what N is in words, not as a range of integers.
  const auto decode = RunTool({"decode", "--help"});
  EXPECT_NE(decode.out.find("--count N"), std::string::npos) << decode.out;
  // The number is 2^64 - 1, the largest unsigned 64-bit value, which would turn up here if the
  // option's range of integers were printed in the help.
  EXPECT_EQ(decode.out.find("18446744073709551615"), std::string::npos) << decode.out;
}

TEST(Help, ForTheToolAndEachSubcommand) {
  // The first element spells out its type because a bare braced list gives the loop nothing to
  // deduce an element type from. The elements after it can then stay short.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"decode", "--help"}, {"encode", "--help"}, {"inspect", "--help"}}) {
    const auto r = RunTool(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--"), std::string::npos) << r.out;
  }
  const auto decode = RunTool({"decode", "--help"});
  // A spot check that the help names the main options, a format and an outcome. The Manual test
  // further down goes through the option lines one by one.
  for (const char* word : {"--width", "--input", "--count", "--format", "--threads", "ndjson", "short"})
    EXPECT_NE(decode.out.find(word), std::string::npos) << word;
  const auto version = RunTool({"--version"});
  EXPECT_EQ(version.status, 0);
  // A new version number has to be changed here and in the two version cases of kCases, which
  // compare the whole line.
  EXPECT_NE(version.out.find("1.1.0"), std::string::npos);
}

// Three inputs are decoded in the order given, with standard input between the files. Frame and
// line numbers start again at 1 in each input, so it takes the file's name to tell the records
// apart.
TEST(Files, SeveralFilesNameEachRecordAndStandardInputIsNamedStdin) {
  Scratch scratch;
  const auto a = scratch / "a.hex";
  // A comma and double quotes in the name make the JSON output escape it: the expected record
  // below has a backslash before each quote.
  const auto b = scratch / "b,\"q\".hex";
  WriteFile(a, "1a0b\n");
  WriteFile(b, "\nzz\n");
  const auto ndjson = RunTool({"decode", "-w", "8", a.string(), "-", b.string()}, "120000\n");
  // The operator is called by name to join the folder with the name as it looks once escaped for
  // JSON. It only builds text; no file of that name exists.
  EXPECT_EQ(ndjson.out,
            "{\"file\":\"" + a.string() + "\",\"frame\":1,\"line\":1,\"outcome\":\"ok\",\"samples\":[1,1,247]}\n"
            "{\"file\":\"<stdin>\",\"frame\":1,\"line\":1,\"outcome\":\"invalid\",\"bit\":6,\"samples\":[1,2]}\n"
            "{\"file\":\"" + scratch.operator/("b,\\\"q\\\".hex").string() +
            "\",\"frame\":1,\"line\":2,\"outcome\":\"error\",\"column\":1,\"message\":\"'z' is not a hexadecimal "
            "digit\",\"samples\":[]}\n");
  // Compared whole: the frame that is no hexadecimal text is the one thing reported. The invalid
  // frame of standard input has its outcome in its ndjson record and adds no message, while csv,
  // whose rows have no place for an outcome, reports it on standard error.
  EXPECT_EQ(ndjson.err, b.string() + ":2:1: 'z' is not a hexadecimal digit (frame 1)\n");
  EXPECT_EQ(ndjson.status, 1);

  const auto csv = RunTool({"decode", "-w", "8", "-f", "csv", a.string(), b.string()});
  // The file column appears because two files are given. The second file adds no row, since its
  // one frame failed to parse and has no samples.
  EXPECT_EQ(csv.out, "file,frame,line,index,value\n" + a.string() + ",1,1,0,1\n" + a.string() + ",1,1,1,1\n" +
                         a.string() + ",1,1,2,247\n");
  const auto text = RunTool({"decode", "-w", "8", "-f", "text", a.string()});
  // With a single input the records do not name it, so the output matches that of the same text
  // from standard input.
  EXPECT_EQ(text.out, "1 (line 1): ok, 3 samples: 1 1 247\n");

  // One unreadable file among several: nothing is decoded, the file is named.
  const auto missing = RunTool({"decode", "-w", "8", a.string(), (scratch / "none.hex").string()});
  EXPECT_EQ(missing.status, 2);
  // The first file is readable and would have given a record, so empty output shows that the
  // inputs are checked before decoding starts.
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("none.hex"), std::string::npos);

  // A container of another width among binary files: refused before any
  // file is decoded.
  WriteFile(scratch / "w8.bin", std::string("\x89MVF\x01\x08\x00\x00\x01\x12", 10));
  // Differs from the other container in the sixth byte alone, the frame width: 0x10 is 16 where
  // the other has 0x08. The explicit length of 10 keeps the zero bytes and what follows them.
  WriteFile(scratch / "w16.bin", std::string("\x89MVF\x01\x10\x00\x00\x01\x12", 10));
  const auto refused = RunTool({"decode", "-w", "8", "--input", "bin", "-f", "json", (scratch / "w8.bin").string(),
                                (scratch / "w16.bin").string()});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  // Compared whole, so the message names the second file and nothing is said of the first, whose
  // width is right.
  EXPECT_EQ(refused.err, "morvela: " + (scratch / "w16.bin").string() +
                             ": a container of 16-bit frames, not 8-bit: decode it with -w 16\n");
}

// A file of many frames, larger than a batch, so that several threads share it.
std::string ManyFrames(std::size_t lines) {
  // The seed is fixed, the sequence of mt19937 is set by the C++ standard, and the values are
  // reduced with % and not with a library distribution. The text is thus the same on every
  // platform, which the exact record counts in the tests rely on.
  std::mt19937 rng(7);
  std::string text;
  static constexpr char kDigits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < lines; ++i) {
    // Written for i = 0, 97, 194 and so on, so 30000 frames come with 310 comment lines. They take
    // up line numbers but no frame numbers.
    if (i % 97 == 0) text += "# comment\n";
    // Written for i = 0, 1013, 2026 and so on: 30 times in 30000 frames, twice in 2000. The g is
    // no digit, so the line yields an error record and uses up a frame number.
    if (i % 1013 == 0) text += "0x12 3g\n";  // an error now and then
    // One to 120 bytes, about 60 on average. With two digits a byte and the line break, a line
    // takes some 122 characters, so 30000 of them make about 3.6 MB.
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

// The same file is decoded with one thread and with three, and output and messages must match byte
// for byte. Equality alone would not show that the order is right, so the second half walks
// through the numbers of the records.
TEST(Threads, OutputIsTheSameWhateverTheThreadCountAndInInputOrder) {
  Scratch scratch;
  const auto input = scratch / "many.hex";
  WriteFile(input, ManyFrames(30000));  // about 3.6 MB: several batches
  for (const char* format : {"ndjson", "csv", "json"}) {
    SCOPED_TRACE(format);
    const auto one = RunTool({"decode", "-w", "16", "-f", format, "-j", "1", input.string()});
    const auto three = RunTool({"decode", "-w", "16", "-f", format, "-j", "3", input.string()});
    // Status 1 is certain, as ManyFrames puts lines into the text that do not parse.
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(three.status, 1);
    EXPECT_EQ(one.out, three.out);
    // Messages from different threads have to come out in input order too, not just the records.
    EXPECT_EQ(one.err, three.err);
  }
  // Records come in input order: frames numbered 1, 2, 3... (comments not
  // counted, unparseable lines counted), lines increasing.
  const auto r = RunTool({"decode", "-w", "8", "-j", "2", input.string()});
  std::uint64_t last_line = 0;
  std::size_t records = 0;
  // Steps from one "frame": key to the next. The key is 8 characters long with its quotes and
  // colon, so the number starts at at + 8, and strtoull leaves end on the character behind it.
  for (std::size_t at = r.out.find("\"frame\":"); at != std::string::npos; at = r.out.find("\"frame\":", at + 1)) {
    char* end = nullptr;
    const std::uint64_t frame = std::strtoull(r.out.c_str() + at + 8, &end, 10);
    // The key with its comma is 8 characters as well, so the line number starts at end + 8. ASSERT
    // stops the test here, as reading on would take a number from the wrong place.
    ASSERT_EQ(std::string(end, 8), ",\"line\":");
    const std::uint64_t line = std::strtoull(end + 8, nullptr, 10);
    // Frames are numbered without gaps from 1, so the number must be one more than the records
    // seen so far.
    EXPECT_EQ(frame, records + 1);
    // Strictly greater, but not by one: comment lines between the frames leave gaps in the line
    // numbers.
    EXPECT_GT(line, last_line);
    last_line = line;
    ++records;
  }
  // The 30000 random frames and the 30 unparseable lines. A change to the divisor 1013 in
  // ManyFrames changes the 30.
  EXPECT_EQ(records, 30000u + 30u);
  // The last line of the text is a frame, so its number is the total of lines: 30000 frames, 30
  // bad lines and 310 comments, 30340 in all.
  EXPECT_EQ(last_line, 30000u + 30u + 310u);
}

// A long quiet 8-bit series and its stream, written through the tool itself.
std::vector<std::uint8_t> QuietSeries(std::size_t n, std::uint32_t seed) {
  // As in ManyFrames, the fixed seed and plain % give the same series on every platform. Tests
  // that cut the encoded stream at set places or require a minimum size depend on that.
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> series(n);
  std::uint8_t value = 0;
  for (auto& s : series) {
    const unsigned r = rng() % 1000;
    // Steps are 0 in 40 % of cases, +1 in 30 %, -1 in 29.7 % and +100 in 0.3 %. Their codes take
    // 2, 3, 3 and about 12 bits, some 2.6 bits a sample, so 3.5 million samples make about 1.15
    // MB. The sum is an int and the cast wraps it: 0 - 1 becomes 255 and 200 + 100 becomes 44.
    value = static_cast<std::uint8_t>(value + (r < 400 ? 0 : r < 700 ? 1 : r < 997 ? -1 : 100));
    s = value;
  }
  return series;
}

// One series is encoded once and then decoded raw, through a container, with --count and with a
// damaged tail. The results are compared with the series itself or with the first raw output, so a
// sample lost or repeated between two input chunks would show.
TEST(Binary, LongStreamsDecodeOverManyCallsLikeOneFrame) {
  Scratch scratch;
  // 3.5 million samples: several input chunks and several sample runs.
  const auto series = QuietSeries(3'500'000, 11);
  std::string values;
  // Blanks separate the values and the one line break comes after the loop, so encode sees a
  // single series. A break earlier on would start a second one, which the stream format refuses.
  for (auto s : series) values += std::to_string(s) + ' ';
  values += '\n';
  WriteFile(scratch / "series.txt", values);
  const auto encoded = RunTool({"encode", "-w", "8", "-f", "stream", (scratch / "series.txt").string()});
  ASSERT_EQ(encoded.status, 0) << encoded.err;
  WriteFile(scratch / "stream.bin", encoded.out);

  const auto raw = RunTool({"decode", "-w", "8", "--input", "bin", "-f", "raw", (scratch / "stream.bin").string()});
  EXPECT_EQ(raw.status, 0) << raw.err;
  // At width 8 a raw sample is one byte, so the output can be compared with the series directly.
  EXPECT_EQ(raw.out, std::string(series.begin(), series.end()));

  // The same series in a container: the same samples, as frame 1.
  const auto container = RunTool({"encode", "-w", "8", "-f", "bin", (scratch / "series.txt").string()});
  ASSERT_EQ(container.status, 0) << container.err;
  const auto from_container = RunTool({"decode", "-w", "8", "--input", "bin", "-f", "raw"}, container.out);
  EXPECT_EQ(from_container.status, 0) << from_container.err;
  // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of 3.5 MB each.
  EXPECT_TRUE(from_container.out == raw.out);

  const auto counted = RunTool({"decode", "-w", "8", "--input", "bin", "-f", "raw", "--count", "2000000"},
                           encoded.out);
  EXPECT_EQ(counted.status, 0);
  // Reaching the count is a success even though 1.5 million samples are left in the stream, hence
  // status 0 above.
  EXPECT_EQ(counted.out, std::string(series.begin(), series.begin() + 2000000));

  const auto ndjson = RunTool({"decode", "-w", "8", "--input", "bin", "--count", "3"}, encoded.out);
  // A stream is written while it is decoded, so its record has the samples first and the outcome
  // and count after them. The record of an ordinary hexadecimal line has the outcome first and no
  // count.
  EXPECT_EQ(ndjson.out, "{\"frame\":1,\"samples\":[" + std::to_string(series[0]) + "," + std::to_string(series[1]) +
                            "," + std::to_string(series[2]) + "],\"outcome\":\"ok\",\"count\":3}\n");

  // An invalid code deep in the stream: its bit offset counts from the stream's start.
  // (The stream is about 1.15 MB: the cut falls in the second input chunk.)
  ASSERT_GT(encoded.out.size(), 1'100'000u);
  // Four zero bytes are 32 zero bits, and a width-8 decoder reads at most 13 bits for a code. Even
  // if the zeros complete a code that was cut, enough of them remain to form an invalid one.
  std::string broken = encoded.out.substr(0, 1'100'000) + std::string(4, '\0');
  const auto invalid = RunTool({"decode", "-w", "8", "--input", "bin", "-f", "csv", "-"}, broken);
  EXPECT_EQ(invalid.status, 1);
  EXPECT_NE(invalid.err.find("<stdin>: invalid code at bit "), std::string::npos) << invalid.err;
  const auto text = RunTool({"decode", "-w", "8", "--input", "bin", "-f", "ndjson"}, broken);
  const std::size_t at = text.out.find("\"outcome\":\"invalid\",\"bit\":");
  ASSERT_NE(at, std::string::npos);
  // The text searched for is 26 characters long, so the digits start right after it, and stoull
  // stops at the comma behind them.
  const std::uint64_t bit = std::stoull(text.out.substr(at + 26));
  // A code that lies wholly before the cut is intact, so the failing one can start at most 13 bits
  // ahead of it. The cut is at bit 8 x 1100000 = 8800000, which gives 8799987 as the lowest
  // offset. An offset counted from the second chunk would be far below that.
  EXPECT_GE(bit, 8u * 1'100'000 - 13);
  EXPECT_LE(bit, 8u * 1'100'000);

  const auto short_stream = RunTool({"decode", "-w", "8", "--input", "bin", "-f", "raw", "--count", "4000000"},
                                encoded.out);
  EXPECT_EQ(short_stream.status, 1);
  // The stream itself is whole, so running out of samples is short and not truncated. In raw
  // output the samples leave no room for the outcome, so it is told on standard error.
  EXPECT_NE(short_stream.err.find("short: the stream ended after 3500000 of 4000000 samples (frame 1)"),
            std::string::npos);
}

// A stream cut anywhere is truncated unless the cut falls after a whole code
// with only zero bits after it: the samples before the cut, and the bits left,
// agree with the same frame given as hexadecimal text.
TEST(Binary, CutStreamsAreTruncatedWithTheSamplesBeforeTheCut) {
  // Each prefix of one stream is decoded twice, as binary and as a line of hexadecimal text. The
  // text record is taken apart and put together again in the order of a stream record, and must
  // then equal the binary one.
  Scratch scratch;
  const auto series = QuietSeries(5000, 3);
  std::string values;
  for (auto s : series) values += std::to_string(s) + ' ';
  const auto encoded = RunTool({"encode", "-w", "8", "-f", "stream"}, values + "\n");
  ASSERT_EQ(encoded.status, 0) << encoded.err;
  // The longest cut below is 1000 bytes, so the stream has to be longer for each of them to remove
  // something.
  ASSERT_GT(encoded.out.size(), 1000u);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::size_t truncated = 0, ok = 0;
  // Small and odd lengths make the cut fall at different places within a code.
  for (std::size_t cut : {1u, 2u, 3u, 5u, 7u, 11u, 100u, 500u, 777u, 999u, 1000u}) {
    SCOPED_TRACE(cut);
    const std::string part = encoded.out.substr(0, cut);
    const auto bin = RunTool({"decode", "-w", "8", "--input", "bin", "-f", "ndjson"}, part);
    std::string hex;
    // The loop variable is unsigned because plain char may be signed: a byte such as 0x92 would
    // then be negative, and so would the index c >> 4.
    for (unsigned char c : part) {
      hex.push_back(kDigits[c >> 4]);
      hex.push_back(kDigits[c & 15]);
    }
    const auto text = RunTool({"decode", "-w", "8", "-f", "ndjson"}, hex + "\n");
    // The same outcome, bits and samples, in the stream record's order.
    const std::size_t samples = text.out.find(",\"samples\":[");
    ASSERT_NE(samples, std::string::npos) << text.out;
    const std::size_t outcome = text.out.find(",\"outcome\"");
    // In a line's record these fields stand between the line number and the samples. For 1a2b they
    // are the outcome truncated, bit 13 and 3 bits left, with the leading comma kept so that they
    // can be appended as they are.
    const std::string fields = text.out.substr(outcome, samples - outcome);
    // Skips the 12 characters of the samples key with its comma and bracket, and drops the 3 at
    // the end: bracket, brace and line break. What is left is the bare list, such as 1,1,247.
    const std::string list = text.out.substr(samples + 12, text.out.size() - samples - 12 - 3);
    // One more than the commas, so 1,1,247 counts 3. An empty list has no comma either and needs
    // its own case, or it would count as 1.
    const std::size_t count = list.empty() ? 0 : std::count(list.begin(), list.end(), ',') + 1;
    EXPECT_EQ(bin.out, "{\"frame\":1,\"samples\":[" + list + "]" + fields + ",\"count\":" + std::to_string(count) +
                           "}\n");
    EXPECT_EQ(bin.status, text.status);
    // The samples are the series' first ones.
    std::string first;
    // Built from the original series and not from either output, so the two ways of decoding
    // cannot agree on the same wrong samples unnoticed.
    for (std::size_t i = 0; i < count; ++i) first += (i ? "," : "") + std::to_string(series[i]);
    EXPECT_EQ(list, first);
    if (fields.find("truncated") != std::string::npos) ++truncated;
    // An ok outcome has no further fields, so it can be compared whole. A truncated one carries
    // its bit and the bits left, which differ from cut to cut, and is searched for instead.
    if (fields == ",\"outcome\":\"ok\"") ++ok;
  }
  // Both ends come up among these cuts.
  EXPECT_GE(truncated, 2u);
  // Without these two lower bounds the test would still pass if the cuts all ended the same way
  // and one of the two outcomes went untried.
  EXPECT_GE(ok, 1u);
}

// A hexadecimal line too long to hold (several MB) is decoded as it is read:
// the samples are the same as from its bytes as a binary stream, the record
// is a stream record, and a line that turns out bad keeps its frame number.
TEST(LongLines, DecodeAsTheyAreReadWithTheirFrameAndLine) {
  // The file mixes short lines with lines of millions of characters. A long line is decoded piece
  // by piece, yet frame numbers, line numbers and the column of a bad character must come out as
  // for short ones.
  Scratch scratch;
  const auto series = QuietSeries(6'000'000, 5);
  std::string values;
  for (auto s : series) values += std::to_string(s) + ' ';
  WriteFile(scratch / "series.txt", values + "\n");
  const auto encoded = RunTool({"encode", "-w", "8", (scratch / "series.txt").string()});
  ASSERT_EQ(encoded.status, 0) << encoded.err;
  // Takes off the line break that encode ends the frame with, so the digits can be put between
  // other text.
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
  // The samples of the bad line are part of the expected output: they were decoded before the bad
  // text came into view. Only the sizes are printed on a failure, as the strings are about 12 MB
  // each.
  EXPECT_TRUE(raw.out == expected) << raw.out.size() << " bytes, expected " << expected.size();
  // Columns count from 1 and line.size() good digits come first, so the first z is at line.size()
  // + 1.
  EXPECT_NE(raw.err.find("long.hex:5:" + std::to_string(line.size() + 1) + ": 'z' is not a hexadecimal digit (frame 3)"),
            std::string::npos)
      << raw.err;

  const auto ndjson = RunTool({"decode", "-w", "8", "-f", "ndjson", (scratch / "long.hex").string()});
  std::vector<std::string> records;
  // Splits the output at its line breaks. Each record must end with one, or end would be npos and
  // the loop would not move forward properly.
  for (std::size_t at = 0; at < ndjson.out.size();) {
    const std::size_t end = ndjson.out.find('\n', at);
    records.push_back(ndjson.out.substr(at, end - at));
    at = end + 1;
  }
  // An ASSERT, since the checks below index the records directly.
  ASSERT_EQ(records.size(), 4u);
  const std::string opening = "{\"frame\":2,\"line\":4,\"samples\":[" + std::to_string(series[0]) + ",";
  EXPECT_EQ(records[1].substr(0, opening.size()), opening);
  EXPECT_NE(records[1].find("],\"outcome\":\"ok\",\"count\":6000000}"), std::string::npos);
  // The compared opening is 31 characters long. The samples follow the line number at once,
  // without an outcome: the record was begun before the line was known to be bad.
  EXPECT_EQ(records[2].substr(0, 31), "{\"frame\":3,\"line\":5,\"samples\":[");
  // The error closes the record, after the samples that were already written, and the count tells
  // how many those are.
  EXPECT_NE(records[2].find("],\"outcome\":\"error\",\"column\":" + std::to_string(line.size() + 1) +
                            ",\"message\":\"'z' is not a hexadecimal digit\",\"count\":6000000}"),
            std::string::npos);
  // Back to the ordinary form with the outcome first: the choice is made line by line, not once
  // for the whole file.
  EXPECT_EQ(records[3], "{\"frame\":4,\"line\":6,\"outcome\":\"ok\",\"samples\":[1,1,247]}");
}

// In reading order the first byte, 4B, is 11 010 010: steps 0, +1 and +1 for samples 0, 1 and 2.
// Next come 1001 and 01000010, an escape that holds the sample 66 itself, so its line shows no
// step. At bit 35, 00001 10100 is a step of -20, from 200 to 180. That code ends at bit 45, and
// the 3 zero bits left fill the last byte.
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

  // The byte 12 gives two codes of 3 bits, so the trouble starts at bit 6. Its last two bits and
  // the two zero bytes form a run of zeros longer than any code of width 8.
  const auto bad = RunTool({"inspect", "-w", "8", "120000"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("       6       0:6  0000000000000                          invalid"), std::string::npos)
      << bad.out;
  EXPECT_NE(bad.out.find("class 17, whose codes are 26 bits long: beyond the width's reach"), std::string::npos);
  EXPECT_NE(bad.out.find("summary: invalid code at bit 6: decoding stops there with 2 samples"), std::string::npos);

  // Bits left that are not padding: a code cut off by the frame's end.
  const auto cut = RunTool({"inspect", "-w", "8", "1a2b"});
  // Status 1 as for decode: the frame could be read but is not ok. A frame that cannot be read at
  // all ends inspect with 2.
  EXPECT_EQ(cut.status, 1);
  for (const char* line : {"      13       1:5  100                                    cut",
                           "3 bits left: a 1 bit, so not padding: a code cut off by the frame's end",
                           "summary: truncated at bit 13 (3 bits left): the frame ends inside a code, 3 samples"})
    EXPECT_NE(cut.out.find(line), std::string::npos) << line << "\n" << cut.out;
  // Padding fills up the last byte and so is at most 7 bits. Eight zero bits are one too many,
  // which makes this frame truncated although it holds no 1 bit.
  const auto zeros = RunTool({"inspect", "-w", "16", "00"});
  EXPECT_EQ(zeros.status, 1);
  EXPECT_NE(zeros.out.find("8 bits left: more than the padding of a byte: a code cut off"), std::string::npos)
      << zeros.out;
}

TEST(Interruption, AClosedPipeEndsTheToolQuietly) {
  Scratch scratch;
  WriteFile(scratch / "many.hex", ManyFrames(20000));
  int fds[2];
  // The reading end is closed before the tool is started, so the child cannot inherit it. If it
  // did, the pipe would still have a reader and writing would not fail.
  ASSERT_EQ(pipe(fds), 0);
  // The reader goes away at once: the tool must stop without a crash or a message.
  close(fds[0]);
  // Started by hand because the helpers in run_tool.h connect standard output to a file or close
  // it, and a pipe is needed here.
  std::vector<std::string> argv_text{MORVELA_TOOL, "decode", "-w", "8", (scratch / "many.hex").string()};
  std::vector<char*> argv;
  // The pointers refer to the characters of argv_text, which must not be changed or destroyed
  // before posix_spawn has returned.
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
  // 141 is 128 + 13, the number of SIGPIPE. StatusOf gives this value whether the tool exits with
  // 141 or is ended by the signal.
  EXPECT_EQ(cli_testing::StatusOf(status), 141);
  // The frames' own messages may come; nothing about the output.
  EXPECT_EQ(ReadFile(scratch / "err").find("cannot write"), std::string::npos);
}

// Steps in order: start the tool on a pipe, send whole frames, wait for their records, interrupt,
// and read the files once the tool has ended. The pipe's writing end stays open throughout, so it
// is the signal and not the end of input that stops the run.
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
  // The child drops its copy of the writing end, which leaves the test as the one holder: the pipe
  // stays open exactly as long as the test wants.
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  posix_spawn_file_actions_addopen(&actions, 1, (scratch / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (scratch / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[0]);
  // Some 240 KB, more than a pipe usually holds, so this blocks until the tool has read most of
  // it. It has to come after the start of the tool, or nobody would empty the pipe.
  ASSERT_EQ(write(fds[1], frames.data(), frames.size()), static_cast<ssize_t>(frames.size()));
  // Wait until the records of what was sent are out, then interrupt.
  for (int i = 0; i < 500 && ReadFile(scratch / "out").size() < 1000; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The loop above ends at the first 1000 bytes of output. This pause leaves time for the
  // remaining records, as the count at the end expects the whole 2002.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  // Closed only after the tool has ended. Closing it sooner would end the input, and the tool
  // might finish normally instead of being interrupted.
  close(fds[1]);
  // 130 is 128 + 2, the number of SIGINT.
  EXPECT_EQ(cli_testing::StatusOf(status), 130);
  EXPECT_NE(ReadFile(scratch / "err").find("interrupted"), std::string::npos);
  const std::string out = ReadFile(scratch / "out");
  // The shortest closed array, an opening and a closing bracket with their line breaks, is 4
  // characters. The size is checked first because the substr calls below count back from the end.
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(out.substr(0, 2), "[\n");
  EXPECT_EQ(out.substr(out.size() - 3), "\n]\n");
  // Every line between is one whole record.
  std::size_t records = 0;
  // Starts behind the opening bracket and its line break and stops before the closing bracket, so
  // it visits the record lines alone.
  for (std::size_t at = 2; at < out.size() - 2;) {
    const std::size_t end = out.find('\n', at);
    std::string line = out.substr(at, end - at);
    // Records are separated by a comma at the end of the line, which the last one does not have.
    if (line.back() == ',') line.pop_back();
    EXPECT_EQ(line.front(), '{');
    EXPECT_EQ(line.back(), '}');
    ++records;
    at = end + 1;
  }
  // The 2000 frames and the unparseable lines that ManyFrames adds at i = 0 and i = 1013: an
  // interruption loses no frame that was sent before it.
  EXPECT_EQ(records, 2000u + 2u);
}

// On a terminal, standard error gets the summary at the end (and -q leaves
// it out); elsewhere only --summary asks for it. The terminal is script(1)'s.
TEST(Summary, ComesOnATerminalUnlessQuiet) {
  // Skipped and not failed, as the program that provides the terminal is not installed on every
  // system.
  if (access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "script(1) is not installed";
  Scratch scratch;
  WriteFile(scratch / "frames.hex", kFrames);
  // Runs the tool under script and returns what the terminal showed. The records go to /dev/null
  // inside the command, so standard error is the one stream left on the terminal, and script
  // copies that to its own standard output.
  auto on_terminal = [&](const std::string& options) {
    const std::string command = std::string(MORVELA_TOOL) + " decode -w 8 " + options + " " +
                                (scratch / "frames.hex").string() + " > /dev/null";
    // The options mean: -q no start and end messages from script, -e pass on the command's exit
    // status, -c run this command. The final /dev/null is the transcript file, which is not
    // needed.
    const pid_t pid = cli_testing::StartProgram({"/usr/bin/script", "-qec", command, "/dev/null"},
                                                (scratch / "out").string(), (scratch / "err").string());
    int status = 0;
    waitpid(pid, &status, 0);
    // The 1 is the tool's own status for the bad frames in kFrames, handed on through -e.
    EXPECT_EQ(cli_testing::StatusOf(status), 1) << ReadFile(scratch / "err");
    return ReadFile(scratch / "out");
  };
  const std::string shown = on_terminal("");
  EXPECT_NE(shown.find("morvela decode: 3 frames: 1 ok, 0 truncated, 1 invalid, 1 error; 5 samples; "),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("frames.hex:5:3: 'g' is not a hexadecimal digit (frame 3)"), std::string::npos) << shown;
  // Nothing at all may appear: -q silences the notes on single frames as well as the summary.
  EXPECT_EQ(on_terminal("-q"), "");
  // The counterpart: here standard error is a file, so the summary must be absent without any -q.
  EXPECT_EQ(RunTool({"decode", "-w", "8"}, kFrames).err.find("morvela decode: 3 frames"), std::string::npos);
}

// ---- Failed writes --------------------------------------------------------

struct WriteCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  const char* out;  // where standard output goes: a path, or "" closed
  std::string err;  // standard error contains
};

// Needed beside the overload for Case, as it is chosen by the parameter's type.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

// Separate from Behaviour because the output goes to a chosen place here and cannot be compared.
class WriteFailure : public ::testing::TestWithParam<WriteCase> {};

// Whatever the command, a write that fails is named and ends the run with
// status 2: help and the version as much as records.
TEST_P(WriteFailure, IsAnErrorWithItsReason) {
  const WriteCase& c = GetParam();
  // An empty path makes Start close descriptor 1 in the child, so writing fails as a bad
  // descriptor. /dev/full can be opened, but writing to it fails for want of space.
  const auto r = RunToolTo(c.args, c.input, c.out);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
}

// Ends with the Linux text for ENOSPC, and kClosed with the one for EBADF. Both strings must stay
// above the table, whose entries copy them while the file's globals are being set up.
const std::string kFull = "morvela: cannot write to standard output: No space left on device";
const std::string kClosed = "morvela: cannot write to standard output: Bad file descriptor";

// Includes runs without any frame, since an empty JSON array still has its brackets and an empty
// container its header, and those writes can fail too. In decode_held_record the zero bytes make
// an invalid frame, whose record is written once its outcome is known. The last case sends
// standard output to /dev/null, so the failure can come from the -o file alone.
const WriteCase kWriteCases[] = {
    {"help", {"--help"}, "", "/dev/full", kFull},
    {"command_help", {"decode", "--help"}, "", "/dev/full", kFull},
    {"help_subcommand", {"help", "inspect"}, "", "/dev/full", kFull},
    {"version", {"-V"}, "", "/dev/full", kFull},
    {"inspect", {"inspect", "-w", "8", "12"}, "", "/dev/full", kFull},
    {"inspect_of_a_file", {"inspect", "-w", "8", "-"}, "1a2b\n", "/dev/full", kFull},
    {"decode", {"decode", "-w", "8"}, kFrames, "/dev/full", kFull},
    {"decode_threads", {"decode", "-w", "8", "-j", "2", "-f", "csv"}, kFrames, "/dev/full", kFull},
    {"decode_json_of_no_frame", {"decode", "-w", "8", "-f", "json"}, "", "/dev/full", kFull},
    {"decode_stream", {"decode", "-w", "8", "--input", "bin"}, "\x12", "/dev/full", kFull},
    {"decode_held_record", {"decode", "-w", "8", "--input", "bin", "--only-bad"}, std::string("\x00\x00", 2), "/dev/full",
     kFull},
    {"encode", {"encode", "-w", "8"}, "1 2\n", "/dev/full", kFull},
    {"encode_container_of_no_frame", {"encode", "-w", "8", "-f", "bin"}, "", "/dev/full", kFull},
    {"help_closed", {"--help"}, "", "", kClosed},
    {"version_closed", {"--version"}, "", "", kClosed},
    {"decode_closed", {"decode", "-w", "8"}, "1a0b\n", "", kClosed},
    {"inspect_closed", {"inspect", "-w", "8", "12"}, "", "", kClosed},
    {"output_file_full", {"decode", "-w", "8", "-o", "/dev/full"}, "1a0b\n", "/dev/null",
     "morvela: cannot write '/dev/full': No space left on device"},
};

// The prefix is the same as for Behaviour, so a filter on Tool/ runs both tables.
INSTANTIATE_TEST_SUITE_P(Tool, WriteFailure, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- -o FILE ----------------------------------------------------------------

std::vector<std::string> Names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  // A directory is listed in no particular order, so the names are sorted to be compared with a
  // fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

mode_t CurrentUmask() {
  // The mask cannot be read without setting it, so it is set to 0 and put back at once. It belongs
  // to the whole process: a file created or a child started in between would get the wrong mode.
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Each command runs once to standard output and once with -o, and the file must hold what the
// first run printed. The three share one target, so the second and third runs also replace a file
// that is already there.
TEST(OutputFile, HoldsWhatStandardOutputWouldWithTheModeOfANewFile) {
  Scratch scratch;
  const std::filesystem::path dir = scratch / "out";
  std::filesystem::create_directory(dir);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"decode", "-w", "8", "-f", "csv"}, {"encode", "-w", "8", "-f", "bin"},
        {"inspect", "-w", "8", "--frame", "2"}}) {
    SCOPED_TRACE(args[0]);
    const std::string input = args[0] == "encode" ? "1 2\n3\n" : kFrames;
    const auto plain = RunTool(args, input);
    std::vector<std::string> with_file = args;
    with_file.insert(with_file.end(), {"-o", (dir / "result").string()});
    const auto filed = RunTool(with_file, input);
    // Compared with the plain run and not with 0: kFrames ends decode with 1, and so does its
    // frame 2 in inspect, yet the file has to be written all the same.
    EXPECT_EQ(filed.status, plain.status) << filed.err;
    EXPECT_EQ(filed.out, "");
    EXPECT_EQ(ReadFile(dir / "result"), plain.out);
    // Nothing else is left in the folder: the temporary name is gone.
    EXPECT_EQ(Names(dir), std::vector<std::string>{"result"});
    // The word struct is required, as the function stat hides the type of the same name.
    struct stat info {};
    ASSERT_EQ(stat((dir / "result").c_str(), &info), 0);
    // The child inherits the test's mask, so a mask of 022 must give 0644. A temporary file
    // created with a private mode and then renamed would fail here.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~CurrentUmask());
  }
  // "-o -" is standard output.
  const auto dash = RunTool({"encode", "-w", "8", "-o", "-"}, "1 2\n");
  EXPECT_EQ(dash.out, "12\n");
}

// What counts is whether the run completed, not its exit status: the stopped encode and the decode
// with bad frames both end with 1, but the first must leave the old file alone and the second must
// replace it.
TEST(OutputFile, AFailedRunLeavesNoFileAndAnOldOneAsItWas) {
  Scratch scratch;
  const std::filesystem::path dir = scratch / "out";
  std::filesystem::create_directory(dir);
  const std::string target = (dir / "frames.hex").string();
  // An input that cannot be read: nothing is created.
  const auto missing = RunTool({"decode", "-w", "8", "-o", target, "-", "/nonexistent/x.hex"}, "1a0b\n");
  // The first input is standard input with a good frame, so the refusal comes from the second one,
  // and no part of the output may be left behind.
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("'" + target + "' is not created: the run did not complete"), std::string::npos)
      << missing.err;
  EXPECT_TRUE(Names(dir).empty());
  // A series that stops encode: an older file keeps its content.
  WriteFile(target, "old\n");
  const auto stopped = RunTool({"encode", "-w", "8", "-o", target}, "1 2\n1 x\n");
  EXPECT_EQ(stopped.status, 1);
  EXPECT_NE(stopped.err.find("'" + target + "' is left as it was: the run did not complete"), std::string::npos)
      << stopped.err;
  // The first series was fine and its frame could have been written, but the old content must
  // survive unmixed.
  EXPECT_EQ(ReadFile(target), "old\n");
  // No temporary file may stay beside the target either.
  EXPECT_EQ(Names(dir), std::vector<std::string>{"frames.hex"});
  // A frame that is not ok is no failed run: every frame has its record.
  const auto not_ok = RunTool({"decode", "-w", "8", "-o", target}, kFrames);
  EXPECT_EQ(not_ok.status, 1);
  EXPECT_EQ(ReadFile(target), RunTool({"decode", "-w", "8"}, kFrames).out);
}

TEST(OutputFile, RefusesADirectoryAndKeepsALink) {
  Scratch scratch;
  const std::filesystem::path dir = scratch / "out";
  std::filesystem::create_directory(dir);
  // An existing directory, the same with a slash, and a name that does not exist but ends in a
  // slash and so can only mean a directory. The message has to quote the path as it was typed.
  for (const std::string& path : {dir.string(), dir.string() + "/", (dir / "new").string() + "/"}) {
    SCOPED_TRACE(path);
    const auto r = RunTool({"encode", "-w", "8", "-o", path}, "1 2\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot write '" + path + "'"), std::string::npos) << r.err;
  }
  // A file in a folder that does not exist. The folder is not created for it, which the empty
  // listing below confirms for this run and the three before it.
  const auto no_folder = RunTool({"encode", "-w", "8", "-o", (dir / "none" / "x").string()}, "1 2\n");
  EXPECT_EQ(no_folder.status, 2);
  EXPECT_NE(no_folder.err.find("No such file or directory"), std::string::npos) << no_folder.err;
  EXPECT_TRUE(Names(dir).empty());
  // Through a symbolic link: the file it points to gets the output, the link stays.
  WriteFile(dir / "real.hex", "old\n");
  // The link's target is relative and is resolved from the link's own folder, not from the folder
  // the tool runs in.
  std::filesystem::create_symlink("real.hex", dir / "link.hex");
  const auto linked = RunTool({"encode", "-w", "8", "-o", (dir / "link.hex").string()}, "1 2\n");
  EXPECT_EQ(linked.status, 0) << linked.err;
  // Renaming a finished file over the link would turn it into a regular file and leave real.hex
  // with its old content. This check and the next catch both effects.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.hex"));
  EXPECT_EQ(ReadFile(dir / "real.hex"), "12\n");
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"link.hex", "real.hex"}));
}

// Works like the interrupted JSON run above, but the output goes to a file with -o. It is observed
// under its temporary name first, and must be gone after the signal.
TEST(OutputFile, AnInterruptedRunLeavesNothing) {
  Scratch scratch;
  const std::filesystem::path dir = scratch / "out";
  std::filesystem::create_directory(dir);
  // Standard input stays open: the tool waits for more frames and is
  // interrupted there, after its first records are written.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::vector<std::string> argv_text{MORVELA_TOOL, "decode", "-w", "8", "-o", (dir / "out.ndjson").string()};
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  posix_spawn_file_actions_addopen(&actions, 2, (scratch / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[0]);
  const std::string frames = ManyFrames(2000);
  // Blocks until the tool has taken in most of the text, so the tool is known to be running before
  // the folder is examined.
  ASSERT_EQ(write(fds[1], frames.data(), frames.size()), static_cast<ssize_t>(frames.size()));
  // The records so far are in the temporary file.
  for (int i = 0; i < 500; ++i) {
    const auto names = Names(dir);
    // Waits for a single entry that has grown past 1000 bytes, which means records are really on
    // disk when the signal comes. With 500 tries of 10 ms it gives up after about 5 seconds, and
    // the checks below decide.
    if (names.size() == 1 && std::filesystem::file_size(dir / names[0]) > 1000) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(Names(dir).size(), 1u);
  // While the run goes on, the output must not be visible under its final name, or another program
  // could read half a file.
  EXPECT_NE(Names(dir)[0], "out.ndjson");
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  // As in the other interrupted run, the pipe is closed after the wait so that the input does not
  // end by itself.
  close(fds[1]);
  EXPECT_EQ(cli_testing::StatusOf(status), 130);
  EXPECT_TRUE(Names(dir).empty());
  EXPECT_NE(ReadFile(scratch / "err").find("is not created: the run did not complete"), std::string::npos);
}

// ---- inspect from files -------------------------------------------------------

// The listing after inspect's first line (which names where the frame is).
std::string Listing(const std::string& out) { return out.substr(out.find('\n') + 1); }

TEST(Inspect, AFrameOfAFileListsAsTheSameFrameGivenAsText) {
  Scratch scratch;
  const auto file = scratch / "frames.hex";
  WriteFile(file, kFrames);
  const auto from_file = RunTool({"inspect", "-w", "8", file.string(), "--frame", "1"});
  const auto from_text = RunTool({"inspect", "-w", "8", "0x1a0B"});
  EXPECT_EQ(from_file.status, 0);
  // A result of 0 from find means that the output begins with this text. The prefix 0x is not
  // counted in the 2 bytes.
  EXPECT_EQ(from_file.out.find(file.string() + ": frame 1 (line 2) of 2 bytes (16 bits)"), 0u) << from_file.out;
  // The first lines differ in where the frame comes from, so they are cut off before comparing.
  EXPECT_EQ(Listing(from_file.out), Listing(from_text.out));
  // The default frame is the first; none or - is standard input.
  EXPECT_EQ(Listing(RunTool({"inspect", "-w", "8"}, kFrames).out), Listing(from_text.out));
  EXPECT_EQ(Listing(RunTool({"inspect", "-w", "8", "-"}, kFrames).out), Listing(from_text.out));
}

TEST(Inspect, ANameThatIsBothAFileAndAFrameIsAskedAbout) {
  Scratch scratch;
  const auto dir = scratch / "here";
  std::filesystem::create_directory(dir);
  // The name consists of hexadecimal digits and is a valid frame of two bytes. It has to be a bare
  // name, so the tool is run inside the folder.
  WriteFile(dir / "cafe", "1a0b\n");
  const auto both = RunTool({"inspect", "-w", "8", "cafe"}, "", dir.string());
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.err.find("'cafe' is both a file and a frame of hexadecimal text: write ./cafe for the file"),
            std::string::npos)
      << both.err;
  // A dot and a slash are no hexadecimal digits, so this spelling can only be a file.
  const auto file = RunTool({"inspect", "-w", "8", "./cafe"}, "", dir.string());
  EXPECT_EQ(file.status, 0) << file.err;
  EXPECT_EQ(file.out.find("./cafe: frame 1 (line 1) of 2 bytes"), 0u) << file.out;
}

// A frame of 2 MB, beyond any command line's reach: from a file and from
// standard input, past the line length the reader takes whole.
TEST(Inspect, AFrameOfTwoMegabytesFromAFileOrStandardInput) {
  Scratch scratch;
  const auto series = QuietSeries(5'000'000, 9);
  std::string values;
  for (auto s : series) values += std::to_string(s) + ' ';
  const auto encoded = RunTool({"encode", "-w", "8"}, values + "\n");
  ASSERT_EQ(encoded.status, 0) << encoded.err;
  // Makes sure the line is really a long one; a shorter line would be read whole and the test
  // would try nothing new.
  ASSERT_GT(encoded.out.size(), 3'000'000u);
  const auto file = scratch / "long.hex";
  WriteFile(file, "# one frame, then a long one\n12\n" + encoded.out + "1a2b\n");
  const auto r = RunTool({"inspect", "-w", "8", "--frame", "2", file.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  // The size includes the line break and is therefore odd, and the division drops it: 1A0B with
  // its break is 5 characters and gives 2 bytes.
  EXPECT_EQ(r.out.find(file.string() + ": frame 2 (line 3) of " + std::to_string(encoded.out.size() / 2) + " bytes"),
            0u);
  EXPECT_NE(r.out.find("summary: ok: 5000000 samples"), std::string::npos);
  const auto piped = RunTool({"inspect", "-w", "8", "--frame", "2"}, ReadFile(file));
  // Compares the listings without their first lines, which name the file in one run and standard
  // input in the other. EXPECT_TRUE avoids printing two very long texts.
  EXPECT_TRUE(Listing(piped.out) == Listing(r.out));
  // The frame after it is found too.
  const auto after = RunTool({"inspect", "-w", "8", "--frame", "3", file.string()});
  EXPECT_NE(after.out.find("summary: truncated at bit 13"), std::string::npos) << after.out;
  // A long line whose text turns bad far in: the character is named with its column.
  WriteFile(file, "12\n" + encoded.out.substr(0, encoded.out.size() - 1) + "\xC2\xA0zz\n");
  const auto bad = RunTool({"inspect", "-w", "8", "--frame", "2", file.string()});
  EXPECT_EQ(bad.status, 2);
  // The column is the size of the encoded text with its line break, which equals the number of
  // digits plus one: the place right after the last good digit. The no-break space takes two bytes
  // but is named as one character.
  EXPECT_NE(bad.err.find(file.string() + ":2:" + std::to_string(encoded.out.size()) +
                         ": U+00A0 (no-break space) is not a hexadecimal digit (frame 2)"),
            std::string::npos)
      << bad.err;
}

TEST(Inspect, AFrameOfAContainerAndOneCutShort) {
  const auto second = RunTool({"inspect", "-w", "8", "--input", "bin", "--frame", "2"}, kContainer8);
  EXPECT_EQ(second.status, 0) << second.err;
  // The second frame is 92 00: three codes of 3 bits, then 7 zero bits that are padding, as fewer
  // than 8 are left.
  EXPECT_EQ(second.out.find("<stdin>: frame 2 of 2 bytes (16 bits) at width 8"), 0u) << second.out;
  EXPECT_NE(second.out.find("summary: ok: 3 samples"), std::string::npos) << second.out;
  // Its bytes end where a code could end: truncated all the same, as decode says.
  const std::string cut = kHeader8 + "\x01\x12\x03\x12";
  // The length says 3 bytes but a single 12 follows. On its own that byte is a complete frame, 1
  // and 2 with two padding bits. Here the two zero bits cannot count as padding, because bytes
  // that belong to the frame are missing after them.
  const auto r = RunTool({"inspect", "-w", "8", "--input", "bin", "--frame", "2"}, cut);
  EXPECT_EQ(r.status, 1);
  for (const char* text :
       {"frame 2 of 1 byte (8 bits; the container ends inside it, after 1 of its 3 bytes)",
        "       6       0:6  00                                     cut",
        "2 bits left, then the file's end: the frame's other 2 bytes are missing",
        "summary: truncated: the container ends inside the frame, after 1 of its 3 bytes; 2 samples before the cut"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
  // decode has to judge the same cut frame the same way, so the two commands do not contradict
  // each other.
  EXPECT_NE(RunTool({"decode", "-w", "8", "--input", "bin"}, cut).out.find("\"outcome\":\"truncated\""),
            std::string::npos);
}

// ---- --outcome on frames decoded in pieces --------------------------------------

// A stream record is held until its outcome is known: past the memory it
// may take, in a temporary file, and written whole when its outcome is asked for.
TEST(Outcomes, ARecordLargerThanMemoryHoldsIsWrittenWholeOrNotAtAll) {
  // Four million samples print as far more than 8 MB of text, although the stream itself is little
  // more than 1 MB.
  const auto series = QuietSeries(4'000'000, 13);
  std::string values;
  for (auto s : series) values += std::to_string(s) + ' ';
  const auto encoded = RunTool({"encode", "-w", "8", "-f", "stream"}, values + "\n");
  ASSERT_EQ(encoded.status, 0);
  // Drops the last two bytes and adds one that reads as a 1 bit and seven zeros, so that the
  // stream no longer ends as encode left it. The check on the outcome below confirms that the
  // frame is not ok, which the rest of the test depends on.
  const std::string cut = encoded.out.substr(0, encoded.out.size() - 2) + "\x01";
  const auto all = RunTool({"decode", "-w", "8", "--input", "bin"}, cut);
  ASSERT_GT(all.out.size(), 12'000'000u);  // beyond the 8 MB held in memory
  ASSERT_EQ(all.out.find("\"outcome\":\"ok\""), std::string::npos);
  const auto bad = RunTool({"decode", "-w", "8", "--input", "bin", "--only-bad"}, cut);
  EXPECT_EQ(bad.status, 1);
  // Without a filter the record is written as it is decoded, and with one it is held back first.
  // Both ways must give the same bytes.
  EXPECT_TRUE(bad.out == all.out) << bad.out.size() << " bytes, " << all.out.size() << " expected";
  const auto ok = RunTool({"decode", "-w", "8", "--input", "bin", "--outcome", "ok", "-f", "json"}, cut);
  // The held record is dropped whole, but the brackets of the array are still written.
  EXPECT_EQ(ok.out, "[\n]\n");
  const auto raw = RunTool({"decode", "-w", "8", "--input", "bin", "--only-bad", "-f", "raw"}, cut);
  // Raw samples have no record around them, but the filter holds them back in the same way.
  EXPECT_TRUE(raw.out == RunTool({"decode", "-w", "8", "--input", "bin", "-f", "raw"}, cut).out);
}

// ---- The man page and the completion ------------------------------------------

// Both are written by the tool from the definitions its parser uses: every
// option of every command's help is in them.
TEST(Manual, ManPageAndCompletionNameEveryOptionOfTheHelp) {
  // The help texts serve as the reference: the option names are read from them and looked up in
  // the man page and in the completion script.
  const auto man = RunTool({"--man"});
  const auto completion = RunTool({"--completion", "bash"});
  ASSERT_EQ(man.status, 0);
  ASSERT_EQ(completion.status, 0);
  EXPECT_EQ(man.out.find(".TH MORVELA 1 "), man.out.find(".TH"));
  // A word of the completion's lists, between blanks or quotes.
  auto offered = [&](const std::string& name) {
    for (std::size_t at = completion.out.find(name); at != std::string::npos; at = completion.out.find(name, at + 1)) {
      const char before = completion.out[at - 1];
      const char after = completion.out[at + name.size()];
      // Requiring a delimiter on both sides keeps a short name from being found inside a longer
      // one: the -w within --width has a dash before it and does not count.
      if ((before == ' ' || before == '\'') && (after == ' ' || after == '\'')) return true;
    }
    return false;
  };
  for (const char* command : {"decode", "encode", "inspect"}) {
    SCOPED_TRACE(command);
    EXPECT_NE(man.out.find(".SS \"morvela " + std::string(command) + "\""), std::string::npos);
    std::istringstream help(RunTool({command, "--help"}).out);
    std::size_t options = 0;
    for (std::string line; std::getline(help, line);) {
      // An option line of the help: "  -w,--width W   ..." or "  --count N   ...".
      if (line.rfind("  -", 0) != 0) continue;
      // Takes the text from the first dash up to the next blank: from "  -w,--width W" that is
      // -w,--width, which the loop below splits at the comma into two names.
      std::istringstream names(line.substr(2, line.find(' ', 2) - 2));
      for (std::string name; std::getline(names, name, ',');) {
        std::string roff;  // '-' is written \- in the man page
        for (char c : name) roff += c == '-' ? std::string("\\-") : std::string(1, c);
        // For --width the page must hold \-\-width between the marks for bold and for the return
        // to roman type, so a name in plain running text is not enough.
        EXPECT_NE(man.out.find("\\fB" + roff + "\\fR"), std::string::npos) << name;
        EXPECT_TRUE(offered(name)) << name;
        ++options;
      }
    }
    // A guard against an empty test: if the layout of the help changed and no line matched, the
    // loop would check nothing and pass.
    EXPECT_GE(options, 6u);
  }
  // No roff line starts with a stray control character.
  std::istringstream page(man.out);
  for (std::string line; std::getline(page, line);) EXPECT_NE(line.rfind('\'', 0), 0u) << line;
}

// What bash offers at the cursor, from the completion script the tool writes.
std::string Complete(const std::string& script, const std::string& line) {
  Scratch scratch;
  WriteFile(scratch / "completion.bash", script);
  // The words as bash splits them (at blanks and '='), the cursor at the end.
  const std::string command = "source '" + (scratch / "completion.bash").string() +
                              "'; COMP_LINE='" + line + "'; read -ra COMP_WORDS <<< \"${COMP_LINE//=/ = }\"; "
                              "[[ $COMP_LINE == *' ' ]] && COMP_WORDS+=(''); "
                              "COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 )); _morvela; echo \"${COMPREPLY[*]}\"";
  // Blanks are put around = before splitting, so "morvela decode --format=c" gives the words
  // morvela, decode, --format, = and c, with the cursor on word 4. read drops a blank at the end,
  // so "morvela decode -w " gets an empty word added and the cursor stands there. Then _morvela is
  // called as bash would call it, and its replies are printed on one line.
  WriteFile(scratch / "run.sh", command);
  const pid_t pid = cli_testing::StartProgram({"/bin/bash", (scratch / "run.sh").string()},
                                              (scratch / "out").string(), (scratch / "err").string());
  int status = 0;
  waitpid(pid, &status, 0);
  // An error while the script is loaded or run would show up here; otherwise it could pass for an
  // empty list of offers.
  EXPECT_EQ(ReadFile(scratch / "err"), "") << line;
  std::string out = ReadFile(scratch / "out");
  // Removes the line break that echo adds, so the result can be compared with the plain list.
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(Manual, BashCompletesCommandsOptionsAndTheirValues) {
  // The script is fetched once and handed to Complete, which starts a new bash for each case, so
  // nothing carries over from one to the next.
  const std::string script = RunTool({"--completion", "bash"}).out;
  // Offers are compared as one string, so their order counts. A comma does not split a word, so
  // after ok,tr the whole ok,truncated is offered, while = does split one, and after --format=c
  // the offer is csv alone.
  const struct {
    const char* line;
    const char* offered;
  } cases[] = {
      {"morvela dec", "decode"},
      {"morvela help i", "inspect"},
      {"morvela decode --th", "--threads"},
      {"morvela decode -w ", "8 16 32"},
      {"morvela decode -f ", "ndjson json csv text raw"},
      {"morvela decode --format=c", "csv"},
      {"morvela decode --outcome ok,tr", "ok,truncated"},
      {"morvela encode -f s", "stream"},
      {"morvela inspect --input ", "hex bin"},
      {"morvela inspect --fr", "--frame"},
      {"morvela -", "-h --help -V --version"},
  };
  for (const auto& c : cases) EXPECT_EQ(Complete(script, c.line), c.offered) << c.line;
}

}  // namespace
