/*
 * Takes command-line text apart and makes values fit for error lines. The number and size readers
 * write their results only once the whole text has passed, so a caller's old value outlives a bad
 * argument.
 */
#include "cli/arguments.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cstdio>

Argument splitArgument(const std::string &text) {
  // Cut at the first '=', so "--a=b=c" has the value "b=c"; "a=b" stays whole.
  if (const auto eq = text.find('=');
      text.starts_with("--") && eq != std::string::npos)
    return {text.substr(0, eq), text.substr(eq + 1), true};
  return {text, {}, false};
}

std::string extensionOf(const std::string &path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot before the last slash belongs to a directory: "a.d/file" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return {};
  std::string extension = path.substr(dot);
  for (char &c : extension)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

bool parseWhole(const std::string &text, long max, long &value) {
  long v = 0;
  const char *end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, v);
  // Reading stops at the first character that is no digit, so "12x" fails here.
  if (error != std::errc() || stop != end || v < 1 || v > max)
    return false;
  value = v;
  return true;
}

bool parseSize(const std::string &text, int &width, int &height) {
  const auto x = text.find('x');
  long w = 0, h = 0;
  // "10x20x30" fails, its second part being "20x30".
  if (x == std::string::npos || !parseWhole(text.substr(0, x), INT_MAX, w) ||
      !parseWhole(text.substr(x + 1), INT_MAX, h))
    return false;
  width = int(w);
  height = int(h);
  return true;
}

std::string printable(const std::string &value) {
  constexpr std::size_t longest = 160;
  std::string out;
  std::size_t i = 0;
  // The length is tested before each character, so an escape begun at 159 can end at 163.
  for (; i < value.size() && out.size() < longest; ++i) {
    const unsigned char c = value[i];
    if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\\')
      out += "\\\\";
    else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    } else
      out += char(c);
  }
  if (i < value.size())
    out += "...";
  return out;
}
