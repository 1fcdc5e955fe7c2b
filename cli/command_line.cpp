// The man page and the bash completion, made from the CLI11 definitions of
// the tool's command line (the subcommands, their options and help texts,
// and the kind of value each option takes).
#include "command_line.h"

#include <sstream>

namespace morvela_cli {
namespace {

// Options shown to users: CLI11's own help flag and the hidden ones (group
// "") are left out.
std::vector<const CLI::Option*> Shown(const CLI::App& app) {
  // Options keep the order in which the app defines them, and the man page, the usage lines and
  // the completion words all inherit that order from here.
  std::vector<const CLI::Option*> shown;
  for (const CLI::Option* option : app.get_options())
    if (!option->get_group().empty() && option->nonpositional()) shown.push_back(option);
  return shown;
}

// An option that has both a dashed name and a positional name lands in this list and in the one
// from Shown, because the two tests are independent. Hidden groups are not filtered here.
std::vector<const CLI::Option*> Positionals(const CLI::App& app) {
  std::vector<const CLI::Option*> positionals;
  for (const CLI::Option* option : app.get_options())
    if (option->get_positional()) positionals.push_back(option);
  return positionals;
}

// ---- roff -----------------------------------------------------------------

// Text for roff: a backslash written as \e, a '-' as \- (a minus sign, so
// that options can be searched for and copied), a line that starts with a
// control character ('.' or '\'') guarded by \&.
std::string Roff(const std::string& text) {
  // Takes plain text only: text that is already escaped would have its backslashes turned into
  // visible ones. The state starts as true because callers put the result at the start of a roff
  // line as well as in the middle of one, where the guard prints nothing.
  std::string out;
  bool line_start = true;
  for (char c : text) {
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    line_start = c == '\n';
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out.push_back(c);
  }
  return out;
}

// CLI11 stores names without their dashes, so the dashes are added here, already escaped. A type
// name follows only when at least one value is required: a flag shows just its names, while an
// option w/width with the type UINT reads as -w, --width UINT.
std::string OptionSynopsis(const CLI::Option& option) {
  std::string names;
  for (const std::string& s : option.get_snames()) names += (names.empty() ? "" : ", ") + ("\\fB\\-" + Roff(s) + "\\fR");
  for (const std::string& l : option.get_lnames())
    names += (names.empty() ? "" : ", ") + ("\\fB\\-\\-" + Roff(l) + "\\fR");
  if (option.get_expected_min() > 0) names += " \\fI" + Roff(option.get_type_name()) + "\\fR";
  return names;
}

// A help text as roff paragraphs: lines that start with two blanks are a
// table (a tag, two or more blanks, its text); other lines are joined into
// paragraphs.
std::string Paragraphs(const std::string& text) {
  std::string out;
  std::string paragraph;
  // Does nothing without gathered text, so several blank lines in a row, or a table after a blank
  // line, leave no empty paragraph in the page.
  auto close = [&]() {
    if (paragraph.empty()) return;
    out += ".PP\n" + Roff(paragraph) + "\n";
    paragraph.clear();
  };
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("  ", 0) == 0) {
      close();
      const std::size_t start = line.find_first_not_of(' ');
      // Single blanks stay inside the tag, and only two in a row end it. For "  0  every frame ok"
      // start is 2 and gap is 3, so the tag is "0" and the rest is "every frame ok". Without a gap
      // the count is huge, substr stops at the line's end, and the whole line becomes the tag.
      const std::size_t gap = line.find("  ", start);
      const std::string tag = line.substr(start, gap - start);
      const std::string rest = gap == std::string::npos ? "" : line.substr(line.find_first_not_of(' ', gap));
      out += ".TP\n.B " + Roff(tag) + "\n" + Roff(rest) + "\n";
    } else if (line.empty()) {
      close();
    } else if (line.rfind("Exit status:", 0) == 0) {
      // This heading opens a paragraph of its own even when no blank line precedes it; plain lines
      // after it are still joined to it.
      close();
      paragraph = line;
    } else {
      paragraph += (paragraph.empty() ? "" : " ") + line;
    }
  }
  // The last paragraph usually has no blank line after it and would be lost without this call.
  close();
  return out;
}

std::string Usage(const CLI::App& sub) {
  std::string usage = "\\fBmorvela " + Roff(sub.get_name()) + "\\fR";
  for (const CLI::Option* option : Shown(sub)) {
    if (option == sub.get_help_ptr()) continue;
    // One name is enough in a synopsis, the first short one if there is any. Taking the front of
    // the long names is valid because Shown keeps only options with at least one dashed name.
    std::string name = option->get_snames().empty() ? "\\-\\-" + Roff(option->get_lnames().front())
                                                    : "\\-" + Roff(option->get_snames().front());
    if (option->get_expected_min() > 0) name += " \\fI" + Roff(option->get_type_name()) + "\\fR";
    usage += " [" + name + "]";
  }
  for (const CLI::Option* positional : Positionals(sub)) {
    usage += " [\\fI" + Roff(positional->get_type_name()) + "\\fR";
    // A positional that accepts more than one item is marked as repeatable, as in [FILE...].
    usage += positional->get_items_expected_max() > 1 ? "...]" : "]";
  }
  return usage;
}

// ---- bash -----------------------------------------------------------------

std::string Join(const std::vector<std::string>& words) {
  // The completion script puts the result between single quotes and compgen splits it at blanks,
  // so the words must contain neither quotes nor blanks.
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

std::vector<std::string> Names(const CLI::Option& option) {
  std::vector<std::string> names;
  for (const std::string& s : option.get_snames()) names.push_back("-" + s);
  for (const std::string& l : option.get_lnames()) names.push_back("--" + l);
  return names;
}

// The names as alternatives of a bash case arm, such as -w|--width.
std::string PatternOf(const CLI::Option& option) {
  std::string pattern;
  for (const std::string& name : Names(option)) pattern += (pattern.empty() ? "" : "|") + name;
  return pattern;
}

}  // namespace

std::string OptionLabel(const CLI::Option& option) {
  std::string label;
  for (const std::string& name : Names(option)) label += (label.empty() ? "" : "/") + name;
  // A purely positional option has no dashed names, so CLI11's own name for it is used.
  return label.empty() ? option.get_name() : label;
}

// Roff requests and font changes are written literally, while text from the definitions passes
// through Roff or Paragraphs exactly once.
std::string ManPage(const CommandLine& line, const std::string& version) {
  const CLI::App& app = line.app;
  std::string page;
  page += ".\\\" The man page of morvela, written by `morvela --man` from its own option definitions.\n";
  page += ".TH MORVELA 1 \"\" \"morvela " + Roff(version) + "\" \"User Commands\"\n";
  page += ".SH NAME\nmorvela \\- decode and encode series of integer samples written as delta codes\n";
  page += ".SH SYNOPSIS\n";
  for (const std::string& name : line.commands) {
    // CLI11 throws when no subcommand has this name, so each entry of commands must match a
    // subcommand defined in app.
    const CLI::App* sub = app.get_subcommand(name);
    page += ".br\n" + Usage(*sub) + "\n";
  }
  page += ".br\n\\fBmorvela\\fR [\\fB\\-h\\fR | \\fB\\-\\-help\\fR | \\fB\\-V\\fR | \\fB\\-\\-version\\fR]\n";

  // The tool's description; its footer holds the exit status table.
  const std::string footer = app.get_footer();
  const std::size_t exit_at = footer.find("Exit status:");
  page += ".SH DESCRIPTION\n" + Paragraphs(app.get_description());
  page += ".SH OPTIONS\n";
  for (const CLI::Option* option : Shown(app)) page += ".TP\n" + OptionSynopsis(*option) + "\n" + Roff(option->get_description()) + "\n";

  page += ".SH COMMANDS\n";
  for (const std::string& name : line.commands) {
    const CLI::App* sub = app.get_subcommand(name);
    page += ".SS \"morvela " + Roff(name) + "\"\n";
    page += Usage(*sub) + "\n";
    // The full stop is added here, so a subcommand's description should come without one.
    page += ".PP\n" + Roff(sub->get_description()) + ".\n";
    std::string text = sub->get_footer();
    page += Paragraphs(text);
    for (const CLI::Option* positional : Positionals(*sub))
      page += ".TP\n\\fI" + Roff(positional->get_type_name()) + "\\fR\n" + Roff(positional->get_description()) + "\n";
    for (const CLI::Option* option : Shown(*sub))
      page += ".TP\n" + OptionSynopsis(*option) + "\n" + Roff(option->get_description()) + "\n";
  }
  if (exit_at != std::string::npos) {
    // The heading line is skipped, since the section title replaces it, and the table runs up to a
    // line starting with "Run " or to the end of the footer. For "Exit status:\n  0  ok\nRun x"
    // table is 12 and end is 20, so the 7 characters of "  0  ok" are kept.
    const std::size_t table = footer.find('\n', exit_at);
    const std::size_t end = footer.find("\nRun ", table);
    page += ".SH \"EXIT STATUS\"\n" + Paragraphs(footer.substr(table + 1, end == std::string::npos ? end : end - table - 1));
  }
  page += ".SH \"SEE ALSO\"\n";
  page += "The frame contract (outcomes, numbering, the container): docs/frames.md; the tool: docs/morvela\\-cli.md, "
          "in the project's sources.\n";
  return page;
}

std::string BashCompletion(const CommandLine& line) {
  const CLI::App& app = line.app;
  std::string script;
  // The script first finds the subcommand among the words before the cursor, so a half-typed one
  // is not taken for it. For --width=1 bash gives the words --width, = and 1; the previous word is
  // then =, and stepping back one more finds the option whose value is being typed.
  script +=
      "# bash completion of morvela, written by `morvela --completion bash` from its own option definitions.\n"
      "_morvela() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} command='' i\n"
      "  # --name=value: bash splits the word at '='.\n"
      "  if [[ $cur == = ]]; then\n"
      "    cur=''\n"
      "  elif [[ $prev == = ]]; then\n"
      "    prev=${COMP_WORDS[COMP_CWORD-2]}\n"
      "  fi\n"
      "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      "    case ${COMP_WORDS[i]} in\n"
      "      " + [&] {
        std::string p;
        for (const std::string& c : line.commands) p += (p.empty() ? "" : "|") + c;
        return p;
      }() + ") command=${COMP_WORDS[i]}; break ;;\n"
      "    esac\n"
      "  done\n"
      "  local words='' files=0\n"
      "  case $command in\n";
  // The tool itself.
  std::vector<std::string> top = line.commands;
  // Until a subcommand has been typed, the subcommands and the tool's own options are offered
  // together.
  for (const CLI::Option* option : Shown(app))
    for (const std::string& name : Names(*option)) top.push_back(name);
  script += "    '') words='" + Join(top) + "' ;;\n";
  for (const std::string& name : line.commands) {
    const CLI::App* sub = app.get_subcommand(name);
    script += "    " + name + ")\n";
    // The help command takes another command's name, so it gets neither option arms nor file
    // names; files stays 0.
    if (name == "help") {
      std::vector<std::string> others;
      for (const std::string& c : line.commands)
        if (c != "help") others.push_back(c);
      script += "      words='" + Join(others) + "' ;;\n";
      continue;
    }
    script += "      case $prev in\n";
    for (const CLI::Option* option : Shown(*sub)) {
      // The lookup is by address, so the map's keys must point at the options of this same app. An
      // option without an entry, such as a flag, gets no arm, and the word after it is completed
      // from the general list.
      const auto kind = line.values.find(option);
      if (kind == line.values.end()) continue;
      const ValueKind& value = kind->second;
      script += "        " + PatternOf(*option) + ") ";
      // Each arm ends in a return, which keeps option names from being offered where a value is
      // expected.
      switch (value.type) {
        case ValueKind::Type::Word:
          script += "COMPREPLY=($(compgen -W '" + Join(value.choices) + "' -- \"$cur\")); return ;;\n";
          break;
        // With the choices ok and short, typing ok,sh makes head "ok," and matches only sh; the
        // prefix is put back to give ok,short. No blank is added after it, so that another comma
        // can follow.
        case ValueKind::Type::WordList:
          // A comma-separated list: the words after the last comma.
          script += "local head=''; [[ $cur == *,* ]] && head=${cur%,*},; COMPREPLY=($(compgen -P \"$head\" -W '" +
                    Join(value.choices) + "' -- \"${cur##*,}\")); compopt -o nospace 2>/dev/null; return ;;\n";
          break;
        case ValueKind::Type::File:
          script += "compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n";
          break;
        // Nothing can be suggested for these, and returning at once also keeps file names from
        // being offered.
        case ValueKind::Type::Number:
        case ValueKind::Type::Text: script += "return ;;\n"; break;
      }
    }
    script += "      esac\n";
    std::vector<std::string> options;
    for (const CLI::Option* option : Shown(*sub))
      for (const std::string& n : Names(*option)) options.push_back(n);
    // Both lists are prepared, and the end of the script chooses: a word starting with a dash gets
    // the options, any other word, even an empty one, gets file names.
    script += "      words='" + Join(options) + "'; files=1 ;;\n";
  }
  script +=
      "  esac\n"
      "  if [[ $files == 1 && $cur != -* ]]; then\n"
      "    compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"$cur\"))\n"
      "  else\n"
      "    COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
      "  fi\n"
      "}\n"
      "complete -F _morvela morvela\n";
  return script;
}

}  // namespace morvela_cli
