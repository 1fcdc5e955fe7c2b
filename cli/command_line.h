// The tool's command line, defined once: the CLI11 app with its subcommands
// and options, and what kind of value each option takes. --help, `morvela
// help`, the man page and the bash completion are all made from it, so that
// none of them can say something the parser does not do.
#pragma once

#include <CLI/CLI.hpp>

#include <map>
#include <string>
#include <vector>

namespace morvela_cli {

// What an option's value is, for the checks, the man page and the completion.
struct ValueKind {
  enum class Type : unsigned char {
    Word,      // one of `choices`
    WordList,  // a comma-separated list of `choices`
    Number,    // a whole number
    File,      // a file name
    Text,      // anything else
  };
  Type type = Type::Text;
  std::vector<std::string> choices;
};

struct CommandLine {
  CLI::App app{"", "morvela"};
  std::map<const CLI::Option*, ValueKind> values;  // options that take a value
  std::vector<std::string> commands;               // the subcommands, in order
};

// "-w/--width", "--count": how an option is named in messages.
std::string OptionLabel(const CLI::Option& option);

// The man page (roff, section 1) of the tool.
std::string ManPage(const CommandLine& line, const std::string& version);

// A bash completion script for the tool.
std::string BashCompletion(const CommandLine& line);

}  // namespace morvela_cli
