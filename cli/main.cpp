// morvela: decoding and encoding delta-coded series from the command line.
#include <CLI/CLI.hpp>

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
               "Exit status: 0 every frame ok, 1 some frame not ok (invalid, short, error) or some line\n"
               "not encoded, 2 usage error or an input that cannot be read, 130 interrupted.",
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
      "between pairs; empty lines and lines starting with # are skipped. Input bin: each file is one\n"
      "stream of any length. Each frame gets a record with its outcome: ok (decoded to its end),\n"
      "invalid (stopped at an invalid code, the samples before it kept), short (with --count: the\n"
      "frame ended first) or error (not a frame: the message names file, line and column on\n"
      "standard error too). Formats: ndjson (one JSON object a frame), json (one array), csv\n"
      "(frame,index,value), text (readable) and raw (little-endian samples of the width's type).\n"
      "The default format is text when standard output is a terminal, ndjson otherwise.");
  dec->add_option("-w,--width", width, "Sample width: 8 (unsigned), 16 or 32 (signed)")
      ->required()
      ->check(width_check);
  dec->add_option("--input", input, "Input kind: hex (one frame a line) or bin (one stream a file)")
      ->check(CLI::IsMember({"hex", "bin"}));
  dec->add_option("--count", count, "Decode exactly N samples a frame (fewer: outcome short)")
      ->check(CLI::Range(std::size_t{1}, static_cast<std::size_t>(-1)));
  dec->add_option("-f,--format", format, "Output format: ndjson, json, csv, text, raw")
      ->check(CLI::IsMember({"ndjson", "json", "csv", "text", "raw"}));
  dec->add_option("-j,--threads", threads,
                  "Threads decoding hexadecimal frames (0, the default: one per core; at most 64); the "
                  "output keeps the input order");
  dec->add_option("files", decode.files, "Input files; none or - reads standard input");

  // encode
  morvela_cli::EncodeOptions encode;
  std::string encode_format = "hex";
  auto* enc = app.add_subcommand("encode", "Encode series of integers to frames");
  enc->footer(
      "Each line is one series: integers separated by commas and/or blanks (empty lines and lines\n"
      "starting with # are skipped). Each becomes one frame: a line of hexadecimal text, or its bytes\n"
      "with --format bin. A value the width cannot hold (0..255 at 8 bits, the signed range at 16\n"
      "and 32) is named with its file, line and column; that line gets no frame.");
  enc->add_option("-w,--width", width, "Sample width: 8, 16 or 32")->required()->check(width_check);
  enc->add_option("-f,--format", encode_format, "Output: hex (one line a frame) or bin (the frames' bytes)")
      ->check(CLI::IsMember({"hex", "bin"}));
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
    encode.binary = encode_format == "bin";
    if (encode.binary && morvela_cli::StdoutIsTerminal()) {
      morvela_cli::WriteErr("morvela encode: --format bin writes bytes: redirect standard output to a file or pipe");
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
