// morvela: decoding and encoding delta-coded series from the command line.
//
// The options are defined once, in Define(): the parser, --help, `morvela
// help`, the man page (`morvela --man`) and the bash completion (`morvela
// --completion bash`) all come from those definitions. The last two are
// for the build, which installs what they print; they are not shown in the
// help. Values are checked
// here rather than by CLI11's validators, so that a wrong value is named in
// words ("-w/--width must be 8, 16 or 32, not 'eight'").
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "delta/frame/text.h"
#include "delta/threads/count.h"
#include "morvela_codec.h"
#include "text_lines.h"
#include "tool_io.h"

namespace {

using morvela_cli::CommandLine;
using morvela_cli::Format;
using morvela_cli::Outcome;
using morvela_cli::ValueKind;

// A command line the tool refuses: said on standard error with where to
// look for help, exit status 2.
struct UsageError : std::runtime_error {
  // Thrown by the helpers that check values and extras, and caught once at the end of Run, which
  // puts the command in front of the message and in the hint about --help.
  UsageError(std::string command, const std::string& message)
      : std::runtime_error(message), command(std::move(command)) {}
  std::string command;  // "" for the tool itself
};

// Width hands the accepted word to std::stoul, so each entry must be a plain number.
const std::vector<std::string> kWidths{"8", "16", "32"};
// Each word here needs an entry in the formats map in Run, where a missing one would make at()
// throw.
const std::vector<std::string> kDecodeFormats{"ndjson", "json", "csv", "text", "raw"};
const std::vector<std::string> kInputs{"hex", "bin"};
const std::vector<std::string> kEncodeFormats{"hex", "bin", "stream"};
// The order matters: OutcomeList casts a word's position in this list to Outcome, so it must
// follow the values of that enum.
const std::vector<std::string> kOutcomes{"ok", "truncated", "invalid", "short", "error"};

const char* const kExitStatus =
    "Exit status:\n"
    "  0    every frame ok (decode, inspect); every series encoded (encode)\n"
    "  1    some frame truncated, invalid, short or error; a series that cannot be encoded\n"
    "  2    usage error; an input that cannot be read or is refused; the output failed\n"
    "  130  interrupted (SIGINT or SIGTERM)\n"
    "  141  standard output closed by its reader (a broken pipe)";

// The options of the run, filled by Define.
struct Options {
  // The pointers in this struct refer to objects owned by the CLI::App inside CommandLine, so they
  // are valid only as long as that App lives.
  CLI::Option* version = nullptr;
  CLI::App* decode = nullptr;
  CLI::App* encode = nullptr;
  CLI::App* inspect = nullptr;
  CLI::App* help = nullptr;
  // CLI11 keeps references to these four members and writes to them while parsing, so the Options
  // object must stay where it is between Define and the end of the parse.
  std::vector<std::string> decode_files;
  std::vector<std::string> encode_files;
  std::string inspect_input;
  std::string help_topic;
  // Options with a value, per subcommand: read after parsing.
  struct Decode {
    CLI::Option *width, *input, *count, *format, *threads, *outcome, *only_bad, *output, *quiet, *summary;
  } dec{};
  struct Encode {
    CLI::Option *width, *format, *output;
  } enc{};
  struct Inspect {
    CLI::Option *width, *input, *frame, *output, *positional;
  } ins{};
};

CLI::Option* Value(CommandLine& line, CLI::App* app, const std::string& names, const std::string& description,
                   const std::string& type_name, ValueKind kind) {
  // Every occurrence is kept, so that an option given twice is named as such.
  CLI::Option* option = app->add_option(names, description)
                            ->type_name(type_name)
                            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                            ->expected(1);
  // Word looks up the accepted choices here by option pointer, so an option read through Word must
  // have been created by Value.
  line.values[option] = std::move(kind);
  return option;
}

ValueKind Words(const std::vector<std::string>& choices) { return {ValueKind::Type::Word, choices}; }

// Has to run before the parse and before the man page or the completion is printed, since both are
// built from what it registers. It checks no values: the options made by Value keep their raw
// strings, and Run reads them afterwards through One, Word, Number, Width and OutcomeList.
void Define(CommandLine& line, Options& o) {
  CLI::App& app = line.app;
  app.description(
      "Decodes and encodes series of integer samples written as delta codes (widths 8, 16 and 32).\n"
      "Frames are numbered from 1 by their position in their input; each ends ok, truncated or\n"
      "invalid (docs/frames.md).");
  app.footer(std::string(kExitStatus) + "\nRun 'morvela help COMMAND' (or morvela COMMAND --help) for a command's options.");
  // Options are written -x/--name everywhere: a path starting with / is a file.
  app.allow_windows_style_options(false);
  // Unknown arguments are collected rather than thrown as a CLI11 error, so that RefuseExtras can
  // word the refusal and suggest a name.
  app.allow_extras();
  // One subcommand a run: a later word that is a subcommand's name is an
  // argument (`morvela help decode`, a file named encode).
  app.require_subcommand(0, 1);
  // Usable on its own because the minimum of subcommands is 0. Run looks at it before the leftover
  // arguments, so "morvela --version junk" still prints the version.
  o.version = app.add_flag("-V,--version")->description("Print the version and exit");

  // decode
  auto* dec = o.decode = app.add_subcommand("decode", "Decode frames to samples");
  dec->allow_extras();
  dec->footer(
      "Input hex (default): one frame a line, upper or lower case digits, an optional 0x, blanks\n"
      "between pairs; empty, blank and # lines are not frames. Frames are numbered from 1 in each\n"
      "input, and text records also give the line. Input bin: a container of frames (it starts with\n"
      "0x89 MVF; its width must be the one given) or, without it, the whole file as one frame. A\n"
      "UTF-8 byte-order mark at the start of text is skipped. Each frame gets a record with its\n"
      "outcome: ok (decoded to its end), truncated (the data ends inside a code: bit, bits_left),\n"
      "invalid (stopped at an invalid code: bit), short (with --count: the frame ended first) or\n"
      "error (not a frame: the message names file, line and column on standard error too); the\n"
      "samples before the end are kept. --outcome and --only-bad write the records of some\n"
      "outcomes only (the frames keep their numbers). Formats: ndjson (one JSON object a frame),\n"
      "json (one array), csv (frame,[line,]index,value), text (readable) and raw (little-endian\n"
      "samples of the width's type). The default format is text when standard output is a\n"
      "terminal, ndjson otherwise. Standard input is named <stdin> in messages and records. On a\n"
      "terminal, standard error shows a progress line and, at the end, a summary (frames by\n"
      "outcome, samples, time); -q leaves both out, --summary prints the summary in any case.\n"
      "Exit status: 0 every frame ok, 1 some frame not ok, 2 usage, input or output error, 130\n"
      "interrupted, 141 output closed.");
  o.dec.width = Value(line, dec, "-w,--width", "Sample width: 8 (unsigned), 16 or 32 (signed); required", "W",
                      Words(kWidths));
  // The defaults named in these descriptions are not set here: they are the fallbacks Run passes
  // to Word and Number, so change both together.
  o.dec.input = Value(line, dec, "--input", "Input kind: hex (one frame a line, the default) or bin (a container, "
                      "or one stream a file)", "KIND", Words(kInputs));
  o.dec.count = Value(line, dec, "--count", "Decode exactly N samples a frame, N from 1 (fewer: outcome short)",
                      "N", {ValueKind::Type::Number, {}});
  o.dec.format = Value(line, dec, "-f,--format", "Output format: ndjson, json, csv, text, raw", "FORMAT",
                       Words(kDecodeFormats));
  o.dec.threads = Value(line, dec, "-j,--threads",
                        "Threads decoding hexadecimal frames (0, the default: one per core; at most 64); the "
                        "output keeps the input order",
                        "N", {ValueKind::Type::Number, {}});
  o.dec.outcome = Value(line, dec, "--outcome",
                        "Write the records of these outcomes only, a comma-separated list of ok, truncated, "
                        "invalid, short, error",
                        "LIST", {ValueKind::Type::WordList, kOutcomes});
  // The list in this text repeats what Run computes, every outcome without Ok; a new outcome must
  // be added here as well.
  o.dec.only_bad = dec->add_flag("--only-bad")->description(
      "Write the records of the frames that are not ok only (--outcome truncated,invalid,short,error)");
  o.dec.output = Value(line, dec, "-o,--output",
                       "Write to FILE (complete, or not at all: under a temporary name until the run ends)", "FILE",
                       {ValueKind::Type::File, {}});
  o.dec.quiet = dec->add_flag("-q,--quiet")->description(
      "No progress line, summary or notes about single frames on standard error (errors that stop the run "
      "are still said)");
  o.dec.summary = dec->add_flag("--summary")->description(
      "Print the summary on standard error even when it is no terminal, and with -q");
  dec->add_option("files", o.decode_files, "Input files; none or - reads standard input")->type_name("FILE");

  // encode
  auto* enc = o.encode = app.add_subcommand("encode", "Encode series of integers to frames");
  enc->allow_extras();
  enc->footer(
      "Each line is one series: integers separated by blanks and/or one ',' or ';' (empty, blank and #\n"
      "lines are not series; a UTF-8 byte-order mark at the start is skipped). Series N becomes\n"
      "frame N: a line of hexadecimal text (hex, the default), a frame of a container (bin), or the\n"
      "bare bytes of the input's one series (stream). At the first series that cannot be encoded (a\n"
      "token that is no integer, a value the width cannot hold: 0..255 at 8 bits, the signed range\n"
      "at 16 and 32) the tool stops: the frames before it are written, the line is named with its\n"
      "file, line, column and series number, nothing after it is written, and the exit status is 1\n"
      "(with -o, the file is not written).\n"
      "Exit status: 0 every series encoded, 1 a series that cannot be encoded, 2 usage, input or\n"
      "output error, 130 interrupted, 141 output closed.");
  o.enc.width = Value(line, enc, "-w,--width", "Sample width: 8, 16 or 32; required", "W", Words(kWidths));
  o.enc.format = Value(line, enc, "-f,--format",
                       "Output: hex (one line a frame, the default), bin (a container of the frames) or stream "
                       "(one series' bytes)",
                       "FORMAT", Words(kEncodeFormats));
  o.enc.output = Value(line, enc, "-o,--output",
                       "Write to FILE (complete, or not at all: under a temporary name until the run ends)", "FILE",
                       {ValueKind::Type::File, {}});
  enc->add_option("files", o.encode_files, "Input files; none or - reads standard input")->type_name("FILE");

  // inspect
  auto* ins = o.inspect = app.add_subcommand("inspect", "Show a frame code by code");
  ins->allow_extras();
  ins->footer(
      "The frame is INPUT itself when it is hexadecimal text and no file has that name; otherwise\n"
      "INPUT is a file (- or none: standard input) and --frame N picks its frame N, numbered as\n"
      "decode numbers them (blank and # lines are no frames). Each code is printed on one line: its\n"
      "bit offset, its byte and the bit in that byte, its bits (prefix, then sign and magnitude or\n"
      "the raw sample), its class or the escape, the step and the sample. An invalid code is shown\n"
      "with its bits and why a decoder of the width refuses it; the bits after the last code are\n"
      "named padding or cut. A summary closes.\n"
      "Exit status: 0 the frame is ok, 1 truncated or invalid, 2 usage error, an input that cannot\n"
      "be read, no such frame or a frame that is no hexadecimal text, 130 interrupted, 141 output\n"
      "closed.");
  o.ins.width = Value(line, ins, "-w,--width", "Sample width: 8, 16 or 32; required", "W", Words(kWidths));
  o.ins.input = Value(line, ins, "--input", "Input kind: hex (the default) or bin (a container, or one stream)",
                      "KIND", Words(kInputs));
  // The lower limit of 1 and the default are applied in Run, not by CLI11.
  o.ins.frame = Value(line, ins, "--frame", "Which frame of the input, from 1 (default 1)", "N",
                      {ValueKind::Type::Number, {}});
  o.ins.output = Value(line, ins, "-o,--output",
                       "Write to FILE (complete, or not at all: under a temporary name until the run ends)", "FILE",
                       {ValueKind::Type::File, {}});
  // The option is kept beside the string it fills because Run must tell a missing argument from an
  // empty one, and the string is empty in both cases.
  o.ins.positional = ins->add_option("input", o.inspect_input,
                  "The frame as hexadecimal text (quoted if it has blanks), or a file of frames (- or none: "
                  "standard input)")
      ->type_name("INPUT");

  // help
  auto* help = o.help = app.add_subcommand("help", "Show the help of the tool or of a command");
  help->allow_extras();
  help->footer("COMMAND: decode, encode, inspect or help; without it, the tool's own help.");
  help->add_option("command", o.help_topic, "The command")->type_name("COMMAND");

  // These names feed the suggestions for a mistyped subcommand, so a subcommand added above
  // belongs here too.
  line.commands = {"decode", "encode", "inspect", "help"};
}

// ---- Values in words ----------------------------------------------------------

std::string Quote(const std::string& text) { return morvela_cli::Quoted(text); }

// "8, 16 or 32"; "ok, truncated and error" with `last` "and".
std::string Alternatives(const std::vector<std::string>& words, const char* last = "or") {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The last separator is the word and the others are commas; two words give "a or b", and a
    // single word gets none.
    if (i != 0) text += i + 1 == words.size() ? std::string(" ") + last + " " : ", ";
    text += words[i];
  }
  return text;
}

// The one value given to `option`, if any.
std::optional<std::string> One(const std::string& command, const CLI::Option* option) {
  // The strings come in the order they were typed. Repeating the same value counts as well: "-w 8
  // -w 8" is refused just like "-w 8 -w 16".
  const std::vector<std::string>& given = option->results();
  if (given.empty()) return std::nullopt;
  if (given.size() > 1) {
    std::vector<std::string> quoted;
    for (const std::string& g : given) quoted.push_back(Quote(g));
    throw UsageError(command, morvela_cli::OptionLabel(*option) + " is given " +
                                  (given.size() == 2 ? std::string("twice") : std::to_string(given.size()) + " times") +
                                  " (" + Alternatives(quoted, "and") + "): give it once");
  }
  return given.front();
}

std::string Word(const std::string& command, const CommandLine& line, const CLI::Option* option,
                 const std::string& fallback) {
  const std::optional<std::string> value = One(command, option);
  // The fallback is returned without being checked against the choices, so a caller can pass "" to
  // learn that the option was not given, as decode does for its format.
  if (!value) return fallback;
  const std::vector<std::string>& choices = line.values.at(option).choices;
  // The comparison is exact, so "HEX" is not taken for "hex", and an explicitly empty value is
  // refused.
  if (std::find(choices.begin(), choices.end(), *value) == choices.end())
    throw UsageError(command,
                     morvela_cli::OptionLabel(*option) + " must be " + Alternatives(choices) + ", not " + Quote(*value));
  return *value;
}

// A whole number from `least` up (decimal digits only).
std::optional<std::uint64_t> Number(const std::string& command, const CLI::Option* option, std::uint64_t least,
                                    const std::string& what) {
  const std::optional<std::string> value = One(command, option);
  if (!value) return std::nullopt;
  std::uint64_t n = 0;
  const char* end = value->data() + value->size();
  const auto r = std::from_chars(value->data(), end, n);
  // Tested apart from from_chars because that also reports a range error for a long run of digits
  // followed by a letter. Only a value made wholly of digits may be called too large;
  // "99999999999999999999x" gets the "must be" message instead.
  const bool digits = !value->empty() && std::all_of(value->begin(), value->end(), [](char c) {
    return c >= '0' && c <= '9';
  });
  // The largest value accepted is 18446744073709551615; one more ends here.
  if (digits && r.ec == std::errc::result_out_of_range)
    throw UsageError(command, morvela_cli::OptionLabel(*option) + " " + Quote(*value) + " is too large");
  // Also catches values below the minimum: "0" fails for --count, whose least is 1, but passes for
  // --threads, whose least is 0.
  if (!digits || r.ptr != end || n < least)
    throw UsageError(command, morvela_cli::OptionLabel(*option) + " must be " + what + ", not " + Quote(*value));
  return n;
}

unsigned Width(const std::string& command, const CommandLine& line, const CLI::Option* option) {
  // Checked before Word is called, because its empty fallback would otherwise reach std::stoul,
  // which throws on text without digits.
  if (option->results().empty())
    throw UsageError(command, morvela_cli::OptionLabel(*option) + " is required: 8, 16 or 32");
  return static_cast<unsigned>(std::stoul(Word(command, line, option, "")));
}

unsigned OutcomeList(const std::string& command, const CLI::Option* option) {
  const std::optional<std::string> value = One(command, option);
  // Without the option no record is filtered out.
  if (!value) return morvela_cli::kEveryOutcome;
  unsigned bits = 0;
  std::string_view rest = *value;
  for (;;) {
    const std::size_t comma = rest.find(',');
    // When no comma is left, find returns npos and substr takes the whole rest. An empty word is
    // in no list, so "", "ok,,short" and "ok," are all refused.
    const std::string word(rest.substr(0, comma));
    const auto at = std::find(kOutcomes.begin(), kOutcomes.end(), word);
    if (at == kOutcomes.end())
      throw UsageError(command, morvela_cli::OptionLabel(*option) + " must list outcomes among " +
                                    Alternatives(kOutcomes, "and") + ", not " + Quote(word));
    // "ok,short" sets the bits for positions 0 and 3 of kOutcomes. Naming an outcome twice sets
    // the same bit again and changes nothing.
    bits |= morvela_cli::OutcomeBit(static_cast<Outcome>(at - kOutcomes.begin()));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return bits;
}

// ---- Mistyped names ------------------------------------------------------------

// The edits (insertion, deletion, substitution, two neighbours swapped)
// that turn `a` into `b`.
std::size_t Distance(const std::string& a, const std::string& b) {
  // d[i][j] is the number of edits that turn the first i characters of a into the first j of b.
  // Row 0 and column 0 are pure insertions and deletions, and each other cell builds on smaller
  // prefixes, so the answer is in the last cell.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The three candidates are a deletion, an insertion, and a substitution that costs nothing
      // when the characters are equal.
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // A swap of neighbours counts as one edit rather than two: "encdoe" is at distance 1 from
      // "encode". The guards on i and j keep the indexes with - 2 in range.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// The name among `names` that `typed` most likely meant: one edit away for
// short names, two for longer ones, or the one name it starts.
std::string Nearest(const std::string& typed, const std::vector<std::string>& names) {
  std::string best;
  // This is an exclusive limit: 3 accepts up to two edits for typed names of five characters or
  // more, 2 accepts one edit for shorter ones. For options the leading dashes count towards the
  // length.
  std::size_t best_distance = typed.size() >= 5 ? 3 : 2;
  for (const std::string& name : names) {
    const std::size_t d = Distance(typed, name);
    // Being strict, the comparison keeps the earlier name when two are equally near.
    if (d < best_distance) {
      best = name;
      best_distance = d;
    }
  }
  // The prefix rule is only a second try. "insp" is three edits from "inspect", too far for its
  // length, but it starts that one subcommand, so it is still suggested.
  if (!best.empty()) return best;
  std::vector<std::string> started;
  for (const std::string& name : names)
    if (typed.size() >= 2 && name.compare(0, typed.size(), typed) == 0) started.push_back(name);
  // When several names start with the typed text, none is suggested rather than an arbitrary one.
  return started.size() == 1 ? started.front() : "";
}

// An empty name yields an empty string, so callers can append the result without testing whether a
// suggestion was found.
std::string DidYouMean(const std::string& nearest) {
  return nearest.empty() ? "" : ": did you mean '" + nearest + "'?";
}

std::vector<std::string> OptionNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* option : app.get_options()) {
    // An empty group is how CLI11 hides an option from the help, so hidden options are not
    // suggested. Positionals have neither short nor long names and add nothing to the list.
    if (option->get_group().empty()) continue;
    for (const std::string& s : option->get_snames()) names.push_back("-" + s);
    for (const std::string& l : option->get_lnames()) names.push_back("--" + l);
  }
  return names;
}

// Arguments the command did not take: an unknown option, or an argument too many.
void RefuseExtras(const CommandLine& line, const CLI::App& app) {
  // remaining() without an argument covers this App only, not its subcommands, which is why Run
  // calls this function for the tool and again for the parsed subcommand.
  const std::vector<std::string> extras = app.remaining();
  if (extras.empty()) return;
  // Only the top-level App has no parent; "" is the UsageError convention for the tool itself.
  const std::string command = app.get_parent() != nullptr ? app.get_name() : "";
  const std::string& first = extras.front();
  // A lone "-" is an argument, not an option. Only the first leftover is reported, as those after
  // it may just be the values of an unknown option.
  if (first.size() > 1 && first[0] == '-') {
    // "--widht=8" is cut to "--widht", so that the value does not count in the search for a near
    // name.
    const std::string name = first.substr(0, first.find('='));
    // An option of the subcommands, given before the subcommand.
    std::vector<std::string> owners;
    // get_subcommands({}) lists every defined subcommand, whereas get_subcommands() lists those
    // found on the command line. For "morvela -w 8 decode", -w is found in decode, encode and
    // inspect, and the message shows it with the first of them.
    if (command.empty())
      for (const CLI::App* sub : line.app.get_subcommands({})) {
        const std::vector<std::string> names = OptionNames(*sub);
        if (std::find(names.begin(), names.end(), name) != names.end()) owners.push_back(sub->get_name());
      }
    if (!owners.empty())
      throw UsageError("", Quote(name) + " is an option of " + Alternatives(owners, "and") +
                               ": write it after the subcommand (morvela " + owners.front() + " " + name + " ...)");
    // A long name is matched against the names near it; a letter is no name to guess from.
    const std::string nearest = name.rfind("--", 0) == 0 ? Nearest(name, OptionNames(app)) : "";
    throw UsageError(command, "unknown option " + Quote(name) + DidYouMean(nearest));
  }
  // Since extras are allowed, a mistyped subcommand arrives here as a plain leftover word.
  if (command.empty())
    throw UsageError("", Quote(first) + " is not a morvela subcommand" + DidYouMean(Nearest(first, line.commands)));
  // This is an argument beyond what the positionals take, such as a second input for inspect.
  throw UsageError(command, "unexpected argument " + Quote(first));
}

// ---- Writing what was asked for ----------------------------------------------

// Help, the version, the man page: written whole to standard output; a
// failed write is an error like any other.
int Print(const std::string& text) {
  morvela_cli::WriteOut(text);
  // A closed reader is looked at first because it has an exit status of its own, distinct from
  // other output failures.
  if (morvela_cli::OutputClosed()) return morvela_cli::kExitOutputClosed;
  return morvela_cli::StatusAfterOutput(morvela_cli::kExitOk);
}

// The tool's own help (App::help would give that of the subcommand parsed).
std::string ToolHelp(const CommandLine& line) {
  return line.app.get_formatter()->make_help(&line.app, "morvela", CLI::AppFormatMode::Normal);
}

std::string HelpOf(const CommandLine& line, const std::string& topic) {
  // The topic is empty when "morvela help" is given no COMMAND.
  if (topic.empty()) return ToolHelp(line);
  for (const CLI::App* sub : line.app.get_subcommands({}))
    if (sub->get_name() == topic) return sub->help("morvela");
  throw UsageError("help", Quote(topic) + " is not a morvela subcommand" + DidYouMean(Nearest(topic, line.commands)));
}

// The argument of inspect: the frame itself when it is hexadecimal text and
// no file has that name, a file otherwise.
bool IsFrameText(const std::string& argument) {
  // "-" stands for standard input, so it is not tried as frame text.
  if (argument == "-") return false;
  // Two digits make one byte; the extra element keeps the buffer from being empty for an argument
  // of zero or one character.
  std::vector<std::uint8_t> bytes(argument.size() / 2 + 1);
  delta::frame::HexLine::Report report{};
  // Any kind but Error counts as frame text. Only the text is judged here: whether a file has that
  // name is tested by the caller.
  return delta::frame::ParseHexLine(argument.data(), argument.size(), bytes.data(), &report) !=
         delta::frame::LineKind::Error;
}

// Carries one command line from definition to exit status: define the options, answer the build's
// requests, parse, refuse leftovers, then check the values of one command and run it. Within a
// command, the option checks come before the output is opened, so a usage error leaves no file
// begun.
int Run(int argc, char** argv) {
  morvela_cli::SetUpProcess();
  CommandLine line;
  Options o;
  Define(line, o);
  CLI::App& app = line.app;

  // The build's requests, whole command lines of their own.
  const std::vector<std::string> args(argv + 1, argv + argc);
  // The whole argument list must match, so "--man" with anything beside it goes to the normal
  // parser. Both requests come after Define because they print its definitions.
  if (args == std::vector<std::string>{"--man"}) return Print(morvela_cli::ManPage(line, morvela_version_string()));
  if (args == std::vector<std::string>{"--completion", "bash"}) return Print(morvela_cli::BashCompletion(line));

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // CallForHelp derives from ParseError, so its handler has to stand before the general one. At
    // most one subcommand can be parsed, and the loop picks it if there is one: "morvela decode
    // --help" shows the help of decode.
    const CLI::App* asked = &app;
    for (const CLI::App* sub : app.get_subcommands()) asked = sub;
    return Print(asked == &app ? ToolHelp(line) : asked->help("morvela"));
  } catch (const CLI::ParseError& error) {
    // Left to CLI11: an option without its value, a value where none goes.
    std::string command;
    for (const CLI::App* sub : app.get_subcommands()) command = sub->get_name();
    std::string message = error.what();
    // The text before the first colon is tried as an option name; if there is no colon or no such
    // option, CLI11's message is printed as it stands.
    const std::size_t colon = message.find(':');
    const CLI::App* in = command.empty() ? &app : app.get_subcommand(command);
    const CLI::Option* option = colon == std::string::npos ? nullptr : in->get_option_no_throw(message.substr(0, colon));
    // Only a wrong number of arguments is reworded: "morvela decode -w" then names -w/--width and
    // the type name W.
    if (option != nullptr && dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr)
      message = morvela_cli::OptionLabel(*option) + " needs a value (" + option->get_type_name() + ")";
    morvela_cli::WriteErr("morvela" + (command.empty() ? "" : " " + command) + ": " + message);
    morvela_cli::WriteErr("Run 'morvela" + (command.empty() ? "" : " " + command) + " --help' for more information.");
    return morvela_cli::kExitFailure;
  }

  try {
    if (*o.version) return Print(std::string("morvela ") + morvela_version_string() + "\n");
    // Leftovers are refused before any value is read. Otherwise "morvela -w 8 decode" would
    // complain that the width is missing instead of saying where to write -w.
    RefuseExtras(line, app);
    for (const CLI::App* sub : app.get_subcommands()) RefuseExtras(line, *sub);

    if (*o.help) return Print(HelpOf(line, o.help_topic));

    // Declared outside the branches because both lambdas below hold it by reference, and it has to
    // live until the command has run and finish has been called.
    morvela_cli::OutputFile output;
    // Opens -o FILE, after every check of the command line.
    auto open_output = [&](const std::string& command, const CLI::Option* option) {
      // Neither a missing -o nor "-o -" opens anything; both count as success and leave the output
      // on standard output. One throws here if -o is given twice, before a file is opened.
      const std::optional<std::string> path = One(command, option);
      return !path || *path == "-" || output.Open(*path);
    };
    // The output file keeps its name only when the command went to its end.
    auto finish = [&](int status, bool complete) {
      // A failure to finish the file turns even a successful status into kExitFailure, but an
      // interrupted run keeps its own status.
      if (!output.Finish(complete) && status != morvela_cli::kExitInterrupted) return morvela_cli::kExitFailure;
      return status;
    };

    if (*o.decode) {
      const std::string c = "decode";
      morvela_cli::DecodeOptions decode;
      decode.files = o.decode_files;
      // Read first, so a missing width is reported before any other bad value.
      decode.width = Width(c, line, o.dec.width);
      decode.binary = Word(c, line, o.dec.input, "hex") == "bin";
      // The cap matters where size_t has 32 bits: a count of 4294967296 would be cut to 0 by the
      // cast alone, and becomes 4294967295 instead.
      if (const auto count = Number(c, o.dec.count, 1, "a whole number of samples, 1 or more"))
        decode.count = static_cast<std::size_t>(std::min<std::uint64_t>(*count, std::numeric_limits<std::size_t>::max()));
      // "" means that no format was given. The default depends on the terminal and is chosen only
      // after -o has been handled.
      const std::string format = Word(c, line, o.dec.format, "");
      // Used further down, but checked here so that a bad number is refused before the output file
      // is opened.
      const auto threads = Number(c, o.dec.threads, 0, "a whole number of threads (0: one per core)");
      decode.outcomes = OutcomeList(c, o.dec.outcome);
      if (*o.dec.only_bad) {
        // --only-bad replaces the whole set of outcomes, so a list given beside it would be
        // silently lost; the pair is refused instead.
        if (!o.dec.outcome->results().empty())
          throw UsageError(c, "--only-bad and --outcome cannot be given together (--only-bad is --outcome "
                              "truncated,invalid,short,error)");
        decode.outcomes = morvela_cli::kEveryOutcome & ~morvela_cli::OutcomeBit(Outcome::Ok);
      }
      // Comes before the terminal tests below, since their message offers -o FILE as a way to
      // avoid the refusal.
      if (!open_output(c, o.dec.output)) return morvela_cli::kExitFailure;
      const std::map<std::string, Format> formats{{"ndjson", Format::Ndjson}, {"json", Format::Json},
                                                  {"csv", Format::Csv},       {"text", Format::Text},
                                                  {"raw", Format::Raw}};
      // at() cannot fail here: Word has already limited the format to the words of kDecodeFormats,
      // and the map has all five.
      decode.format = format.empty() ? (morvela_cli::StdoutIsTerminal() ? Format::Text : Format::Ndjson)
                                     : formats.at(format);
      if (decode.format == Format::Raw && morvela_cli::StdoutIsTerminal()) {
        morvela_cli::WriteErr("morvela decode: raw samples are binary: redirect standard output to a file or pipe, "
                              "or give -o FILE");
        // Leaves through finish, not a bare return, because the output may be open by now; false
        // marks it as incomplete.
        return finish(morvela_cli::kExitFailure, false);
      }
      // A missing option counts as 0. The cap comes before the cast because with a 32-bit unsigned
      // 4294967296 would turn into 0, which asks for one thread per core.
      decode.threads = delta::threads::ThreadCount(
          static_cast<unsigned>(std::min<std::uint64_t>(threads.value_or(0), std::numeric_limits<unsigned>::max())));
      const bool terminal = morvela_cli::StderrIsTerminal();
      decode.progress = terminal && !*o.dec.quiet;
      decode.notes = !*o.dec.quiet;
      // --summary wins over -q and over a redirected standard error. Without it, the summary needs
      // both a terminal and no -q.
      decode.summary = *o.dec.summary || (terminal && !*o.dec.quiet);
      const int status = morvela_cli::RunDecode(decode);
      // Every frame has its record (1: some are not ok): the output is whole.
      return finish(status, status == morvela_cli::kExitOk || status == morvela_cli::kExitNotOk);
    }
    if (*o.encode) {
      const std::string c = "encode";
      morvela_cli::EncodeOptions encode;
      encode.files = o.encode_files;
      encode.width = Width(c, line, o.enc.width);
      const std::string format = Word(c, line, o.enc.format, "hex");
      // Word allows only three formats, so the last case is reached for "hex" alone. A word added
      // to kEncodeFormats would fall into it too unless it gets a case of its own.
      encode.output = format == "bin"      ? morvela_cli::EncodeOutput::Container
                      : format == "stream" ? morvela_cli::EncodeOutput::Stream
                                           : morvela_cli::EncodeOutput::Hex;
      if (!open_output(c, o.enc.output)) return morvela_cli::kExitFailure;
      // Only hexadecimal text may go to a terminal; the other two formats write binary bytes.
      if (encode.output != morvela_cli::EncodeOutput::Hex && morvela_cli::StdoutIsTerminal()) {
        morvela_cli::WriteErr("morvela encode: --format " + format +
                              " writes bytes: redirect standard output to a file or pipe, or give -o FILE");
        return finish(morvela_cli::kExitFailure, false);
      }
      const int status = morvela_cli::RunEncode(encode);
      // A series that cannot be encoded stops the run: the output is not whole.
      return finish(status, status == morvela_cli::kExitOk);
    }
    if (*o.inspect) {
      const std::string c = "inspect";
      morvela_cli::InspectOptions inspect;
      inspect.width = Width(c, line, o.ins.width);
      inspect.binary = Word(c, line, o.ins.input, "hex") == "bin";
      // Without --frame the first frame is shown, since frames are numbered from 1.
      inspect.frame = Number(c, o.ins.frame, 1, "a frame number, 1 or more").value_or(1);
      // Taken from the option's count because an explicitly empty argument also leaves the string
      // empty; only a missing one becomes "-".
      const bool given = o.ins.positional->count() != 0;
      inspect.input = given ? o.inspect_input : "-";
      // With --input bin the argument is not tried as text. Otherwise hexadecimal text without a
      // file of that name is the frame itself, and text that also names a file is refused, since
      // either reading could be meant. A missing file whose name has a '/' or '.' skips both
      // branches and is left to RunInspect.
      if (!inspect.binary && given && IsFrameText(o.inspect_input)) {
        if (morvela_cli::PathExists(o.inspect_input))
          throw UsageError(c, Quote(o.inspect_input) + " is both a file and a frame of hexadecimal text: write ./" +
                                  o.inspect_input + " for the file, or give the frame on standard input");
        inspect.text_argument = true;
      } else if (!inspect.binary && !o.inspect_input.empty() && o.inspect_input != "-" &&
                 !morvela_cli::PathExists(o.inspect_input) &&
                 o.inspect_input.find_first_of("/.") == std::string::npos) {
        // Neither: say what is wrong with it as either.
        std::vector<std::uint8_t> bytes(o.inspect_input.size() / 2 + 1);
        delta::frame::HexLine::Report report{};
        // Parsed a second time because IsFrameText discards its report. This branch is reached
        // only when that test said no, so the parse ends in Error again, now with the column at
        // hand.
        delta::frame::ParseHexLine(o.inspect_input.data(), o.inspect_input.size(), bytes.data(), &report);
        // The column is treated as 1-based: column - 1 is the offset in the argument where the
        // rest begins, so column 1 passes on the whole text.
        morvela_cli::WriteErr("morvela inspect: " + Quote(o.inspect_input) +
                              " is no file, and no frame of hexadecimal text (column " + std::to_string(report.column) +
                              ": " + morvela_cli::HexErrorMessage(report, std::string_view(o.inspect_input).substr(
                                                                              report.column - 1)) +
                              ")");
        // A bare return is enough here, as the output is not opened until the next step.
        return morvela_cli::kExitFailure;
      }
      if (!open_output(c, o.ins.output)) return morvela_cli::kExitFailure;
      const int status = morvela_cli::RunInspect(inspect);
      // A truncated or invalid frame still yields a whole listing, so its output is kept like that
      // of a good one.
      return finish(status, status == morvela_cli::kExitOk || status == morvela_cli::kExitNotOk);
    }
    // Reached when no subcommand was given, which the parser accepts because the minimum is 0.
    throw UsageError("", "a subcommand is required: " + Alternatives({"decode", "encode", "inspect", "help"}));
  } catch (const UsageError& error) {
    // Builds the name used in both lines, such as "morvela decode", so the hint leads to the help
    // of the command that refused the input.
    const std::string who = error.command.empty() ? "morvela" : "morvela " + error.command;
    morvela_cli::WriteErr(who + ": " + error.what());
    morvela_cli::WriteErr("Run '" + who + " --help' for more information.");
    return morvela_cli::kExitFailure;
  }
}

}  // namespace

// Catches what Run does not handle, such as a failed allocation, and turns it into a message and
// kExitFailure. No help hint is added, because the command line need not be the cause.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    morvela_cli::WriteErr(std::string("morvela: ") + error.what());
    return morvela_cli::kExitFailure;
  }
}
