/*
 * Parses arguments against a table of options and prints the help from that same table. The parser
 * looks up each name, settles its value and hands it to the option's handler, which stores it or
 * returns an error line. The two options without a handler set flags instead, and
 * handleCommandLine turns flags and errors into output and an exit status. The option builders
 * capture references to the caller's variables, so those must live as long as the table may parse.
 */
#include "cli/option_table.h"

#include <climits>
#include <cstdio>
#include <utility>

#include "cli/arguments.h"

namespace {
constexpr std::size_t helpColumn = 25; // where the help text starts
constexpr std::size_t helpWidth = 80;  // the columns --help fits in

// The help's lines, each longer than `width` broken at its last space
// that fits; a word longer than the width stays whole.
std::vector<std::string> wrapped(const std::string &help, std::size_t width) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = help.find('\n', start);
    std::string line = help.substr(
        start, end == std::string::npos ? std::string::npos : end - start);
    while (line.size() > width) {
      // The search includes index `width` itself, since a space there leaves a line of exactly
      // `width` characters.
      std::size_t space = line.rfind(' ', width);
      if (space == std::string::npos || space == 0)
        space = line.find(' ', width);
      // With no space further on either, the rest is one long word and goes out whole.
      if (space == std::string::npos)
        break;
      lines.push_back(line.substr(0, space));
      line.erase(0, space + 1);
    }
    lines.push_back(line);
    if (end == std::string::npos)
      return lines;
    // Help that ends in '\n' gets an empty last line, as the search then starts at the end of the
    // text.
    start = end + 1;
  }
}
} // namespace

OptionTable::OptionTable(Program program, std::vector<Option> options)
    : program_(std::move(program)), options_(std::move(options)) {
  // The table's own two have no handler: they set its flags, so a table
  // can be moved without a handler pointing into the old one.
  options_.push_back({"--help", "", "show this help and exit", {}});
  options_.push_back({"--version", "", "show the version and exit", {}});
}

// The first match wins, so a program's own "--help" would hide the one the constructor appends.
// The pointer leads into `options_` and holds only while that vector is unchanged.
const Option *OptionTable::find(const std::string &name) const {
  for (const Option &option : options_) {
    if (name == option.name)
      return &option;
  }
  return nullptr;
}

std::string OptionTable::parse(const std::vector<std::string> &args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    Argument argument = splitArgument(args[i]);
    if (!args[i].starts_with("--") && args[i].starts_with("-")) {
      // "-root", "-window-id=N": read as their two-dash spelling.
      const Argument twoDash = splitArgument("-" + args[i]);
      // The two-dash reading replaces the argument only for an option that allows it; otherwise
      // the lookup below fails on the text as typed.
      if (const Option *option = find(twoDash.name); option && option->oneDash)
        argument = twoDash;
    }
    const Option *option = find(argument.name);
    if (!option)
      return "unknown option '" + printable(args[i]) + "'";
    std::string value = argument.value;
    if (option->valueName.empty()) {
      if (argument.hasValue)
        return option->name + " takes no value";
    } else if (!argument.hasValue) {
      if (i + 1 == args.size())
        return option->name + " needs a value";
      // The next argument is taken whatever it looks like: in "--seed --help", "--help" is the
      // seed's value and no help is shown. Advancing `i` keeps it from being parsed again as an
      // option.
      value = args[++i];
    }
    // An option without a handler counts as --version unless it is --help, so every option a
    // program passes in needs a `take`. Handlers that ran before an error keep their effect.
    if (!option->take)
      (option->name == "--help" ? help_ : version_) = true;
    else if (std::string error = option->take(value); !error.empty())
      return error;
  }
  return {};
}

std::string OptionTable::usage() const {
  std::string text =
      "Usage: " + program_.name + " [OPTION]...\n" + program_.summary + "\n";
  for (const Option &option : options_) {
    // "  --seed N" is 10 characters and gets 15 spaces to reach column 25. At 24 or more the help
    // moves to the next line, so at least two spaces always part the two.
    std::string left = "  " + option.name;
    if (!option.valueName.empty())
      left += " " + option.valueName;
    // A name too long for its column has its help start on the next line.
    left += left.size() + 1 < helpColumn
                ? std::string(helpColumn - left.size(), ' ')
                : "\n" + std::string(helpColumn, ' ');
    const std::vector<std::string> lines =
        wrapped(option.help, helpWidth - helpColumn);
    text += left;
    // The first help line follows the option's name, already padded; later ones need the indent
    // themselves.
    for (std::size_t i = 0; i < lines.size(); ++i)
      text += (i ? std::string(helpColumn, ' ') : "") + lines[i] + "\n";
  }
  return text + "\n" + program_.statuses;
}

std::optional<int> handleCommandLine(OptionTable &table, int argc,
                                     char **argv) {
  const std::string name = table.program().name;
  // The whole line is parsed before any flag is looked at, so a bad argument after --help still
  // ends in status 2. `argv + 1` needs argc to be at least 1.
  if (const std::string error =
          table.parse(std::vector<std::string>(argv + 1, argv + argc));
      !error.empty()) {
    std::fprintf(stderr, "%s: %s (see --help)\n", name.c_str(), error.c_str());
    return 2;
  }
  if (!table.helpAsked() && !table.versionAsked())
    return std::nullopt;
  // With both flags set, --help wins.
  const std::string text = table.helpAsked()
                               ? table.usage()
                               : name + " " + table.program().version + "\n";
  std::fputs(text.c_str(), stdout);
  // The text may still sit in stdio's buffer after fputs, so a failed write, as on a full disk,
  // may show only at the flush.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::perror((name + ": cannot write to standard output").c_str());
    return 1;
  }
  return 0;
}

Option wholeOption(const std::string &name, const std::string &valueName,
                   const std::string &help, long &value) {
  // The name is copied into the handler because the parameter ends with this call, while `value`
  // stays a reference to the caller's variable.
  return {name, valueName, help, [name, &value](const std::string &text) {
            if (!parseWhole(text, LONG_MAX, value))
              return name + " takes a whole number above 0, not '" +
                     printable(text) + "'";
            return std::string();
          }};
}

Option sizeOption(const std::string &name, const std::string &example,
                  const std::string &help, int &width, int &height) {
  return {name, "WIDTHxHEIGHT", help,
          [name, example, &width, &height](const std::string &text) {
            // Width and height change together or not at all: "800x0" leaves both as they were.
            if (!parseSize(text, width, height))
              return name + " takes WIDTHxHEIGHT with both above 0, such as " +
                     example + ", not '" + printable(text) + "'";
            return std::string();
          }};
}

std::string badSeed(const std::string &value) {
  return "--seed takes a whole number from 1 to " + std::to_string(maxSeed) +
         ", not '" + printable(value) + "'";
}

Option seedOption(std::uint32_t &seed, const std::string &help) {
  return {"--seed", "N", help, [&seed](const std::string &value) {
            long whole = 0;
            // Read into a long first, as parseWhole requires; the maxSeed limit ensures that the
            // number then fits the 32-bit seed.
            if (!parseWhole(value, maxSeed, whole))
              return badSeed(value);
            seed = std::uint32_t(whole);
            return std::string();
          }};
}
