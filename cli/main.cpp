// morvela: decoding and encoding delta-coded series from the command line.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "commands.h"
#include "delta/threads/count.h"
#include "tool_io.h"
#include "morvela_codec.h"

namespace {

using morvela_cli::Format;

const std::map<std::string, Format> kFormats{{"ndjson", Format::Ndjson}, {"json", Format::Json},
                                             {"csv", Format::Csv},       {"text", Format::Text},
                                             {"raw", Format::Raw}};

int Run(int argc, char** argv) {
  CLI::App app{"Decodes and encodes series of integer samples written as delta codes.\n"
               "Exit status: 0 every frame ok, 1 some frame not ok (truncated, invalid, short, error) or a\n"
               "series not encoded, 2 usage error or an input that cannot be read or is refused, 130\n"
               "interrupted. Frames and their outcomes follow docs/frames.md.",
               "morvela"};
  app.set_version_flag("--version", std::string("morvela ") + morvela_version_string());
  app.require_subcommand(1);
  // Options are written -x/--name everywhere: a path starting with / is a file.
  app.allow_windows_style_options(false);

  unsigned width = 0;
  const auto width_check = CLI::IsMember({8u, 16u, 32u});

  // decode
  morvela_cli::DecodeOptions decode;
  std::string input = "hex";
  std::string format;
  std::size_t count = 0;
  unsigned threads = 0;
  auto* dec = app.add_subcommand("decode", "Decode frames to samples");
  dec->footer(
      "Input hex (default): one frame a line, upper or lower case digits, an optional 0x, blanks\n"
      "between pairs; empty, blank and # lines are not frames. Frames are numbered from 1 in each\n"
      "input, and text records also give the line. Input bin: a container of frames (it starts with\n"
      "0x89 MVF; its width must be the one given) or, without it, the whole file as one frame. Each\n"
      "frame gets a record with its outcome: ok (decoded to its end), truncated (the data ends inside\n"
      "a code: bit, bits_left), invalid (stopped at an invalid code: bit), short (with --count: the\n"
      "frame ended first) or error (not a frame: the message names file, line and column on\n"
      "standard error too); the samples before the end are kept. Formats: ndjson (one JSON object a\n"
      "frame), json (one array), csv (frame,[line,]index,value), text (readable) and raw\n"
      "(little-endian samples of the width's type). The default format is text when standard\n"
      "output is a terminal, ndjson otherwise.");
  dec->add_option("-w,--width", width, "Sample width: 8 (unsigned), 16 or 32 (signed)")
      ->required()
      ->check(width_check);
  dec->add_option("--input", input, "Input kind: hex (one frame a line) or bin (a container, or one stream a file)")
      ->check(CLI::IsMember({"hex", "bin"}));
  dec->add_option("--count", count, "Decode exactly N samples a frame (fewer: outcome short)")
      ->check(CLI::Range(std::size_t{1}, static_cast<std::size_t>(-1)));
  dec->add_option("-f,--format", format, "Output format: ndjson, json, csv, text, raw")
      ->check(CLI::IsMember({"ndjson", "json", "csv", "text", "raw"}));
  dec->add_option("-j,--threads", threads,
                  "Threads decoding hexadecimal frames (0, the default: one per core; at most 64); the output "
                  "keeps the input order");
  dec->add_option("files", decode.files, "Input files; none or - reads standard input");

  // encode
  morvela_cli::EncodeOptions encode;
  std::string encode_format = "hex";
  auto* enc = app.add_subcommand("encode", "Encode series of integers to frames");
  enc->footer(
      "Each line is one series: integers separated by blanks and/or one ',' or ';' (empty, blank and #\n"
      "lines are not series). Series N becomes frame N: a line of hexadecimal text (hex, the\n"
      "default), a frame of a container (bin), or the bare bytes of the input's one series (stream).\n"
      "At the first series that cannot be encoded (a token that is no integer, a\n"
      "value the width cannot hold: 0..255 at 8 bits, the signed range at 16 and 32) the tool stops:\n"
      "the frames before it are written, the line is named with its file, line, column and series\n"
      "number, nothing after it is written, and the exit status is 1.");
  enc->add_option("-w,--width", width, "Sample width: 8, 16 or 32")->required()->check(width_check);
  enc->add_option("-f,--format", encode_format,
                  "Output: hex (one line a frame), bin (a container of the frames) or stream (one series' bytes)")
      ->check(CLI::IsMember({"hex", "bin", "stream"}));
  enc->add_option("files", encode.files, "Input files; none or - reads standard input");

  // inspect
  std::string hex;
  auto* ins = app.add_subcommand("inspect", "Show a frame code by code");
  ins->footer(
      "Prints each code of the frame on one line: its bit offset, its bits (prefix, then sign and\n"
      "magnitude or the raw sample), its class or the escape, the step and the sample. An invalid\n"
      "code is shown with its bits and why a decoder of the width refuses it. A summary closes.");
  ins->add_option("-w,--width", width, "Sample width: 8, 16 or 32")->required()->check(width_check);
  ins->add_option("hex", hex, "The frame as hexadecimal text (quote it when it has blanks)")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error);
    return code == 0 ? 0 : morvela_cli::kExitFailure;
  }

  morvela_cli::SetUpProcess();
  if (*dec) {
    decode.width = width;
    decode.binary = input == "bin";
    if (*dec->get_option("--count")) decode.count = count;
    decode.format = format.empty() ? (morvela_cli::StdoutIsTerminal() ? Format::Text : Format::Ndjson)
                                   : kFormats.at(format);
    if (decode.format == Format::Raw && morvela_cli::StdoutIsTerminal()) {
      morvela_cli::WriteErr("morvela decode: raw samples are binary: redirect standard output to a file or pipe");
      return morvela_cli::kExitFailure;
    }
    decode.threads = delta::threads::ThreadCount(threads);
    decode.progress = morvela_cli::StderrIsTerminal();
    return morvela_cli::RunDecode(decode);
  }
  if (*enc) {
    encode.width = width;
    encode.output = encode_format == "bin"      ? morvela_cli::EncodeOutput::Container
                    : encode_format == "stream" ? morvela_cli::EncodeOutput::Stream
                                                : morvela_cli::EncodeOutput::Hex;
    if (encode.output != morvela_cli::EncodeOutput::Hex && morvela_cli::StdoutIsTerminal()) {
      morvela_cli::WriteErr("morvela encode: --format " + encode_format +
                            " writes bytes: redirect standard output to a file or pipe");
      return morvela_cli::kExitFailure;
    }
    return morvela_cli::RunEncode(encode);
  }
  return morvela_cli::RunInspect(width, hex);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    morvela_cli::WriteErr(std::string("morvela: ") + error.what());
    return morvela_cli::kExitFailure;
  }
}
