#include "windows/command_line.h"

#include <optional>

namespace {
// The letter of "/x", "-x" or "/x:...", or 0.
char letterOf(const std::string &arg) {
  if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-'))
    return 0;
  if (arg.size() > 2 && arg[2] != ':')
    return 0;
  const char c = arg[1];
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Control characters as \xNN, so the one line stays one line.
std::string printable(const std::string &text) {
  constexpr std::size_t longest = 80;
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < longest; ++i) {
    const unsigned char c = text[i];
    if (c < 0x20 || c == 0x7F) {
      const char *hex = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += char(c);
    }
  }
  if (text.size() > longest)
    out += "...";
  return out;
}

// A window's handle as Windows writes it, in decimal; nothing for anything
// else, 0 or a number too large.
std::optional<std::uintptr_t> windowNumber(const std::string &text) {
  if (text.empty() || text.size() > 20)
    return std::nullopt;
  std::uintptr_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    const std::uintptr_t digit = std::uintptr_t(c - '0');
    if (n > (UINTPTR_MAX - digit) / 10)
      return std::nullopt;
    n = n * 10 + digit;
  }
  if (n == 0)
    return std::nullopt;
  return n;
}
} // namespace

Command readCommandLine(const std::vector<std::string> &args) {
  // No argument: what Windows runs for a saver's Settings button when it
  // gives no window, and a double click on the file does too.
  if (args.empty())
    return {Request::settings};
  const char letter = letterOf(args[0]);
  // "/a HWND": the window the password dialog would belong to.
  if (letter == 'a')
    return {Request::password};
  if (letter == 's' && args.size() == 1)
    return {Request::screenSaver};
  if (letter != 'p' && letter != 'c')
    return {};
  // The window's number after the colon or as the next argument.
  std::string value;
  if (args[0].size() > 2 && args.size() == 1)
    value = args[0].substr(3);
  else if (args[0].size() == 2 && args.size() == 2)
    value = args[1];
  else if (args[0].size() != 2 || args.size() != 1)
    return {};
  const std::optional<std::uintptr_t> window = windowNumber(value);
  if (letter == 'p')
    return window ? Command{Request::preview, *window}
                  : Command{Request::noWindow};
  if (value.empty())
    return {Request::settings};
  return window ? Command{Request::settings, *window} : Command{};
}

Refusal refusalOf(Request request, const std::vector<std::string> &args) {
  if (request == Request::password)
    return {"orbelane.scr: Orbelane has no password to set (/a is not "
            "supported)",
            1};
  if (request == Request::noWindow)
    return {"orbelane.scr: /p needs the number of the window to draw the "
            "preview in, such as /p 1234",
            2};
  std::string all;
  for (const std::string &arg : args)
    all += (all.empty() ? "" : " ") + arg;
  return {
      "orbelane.scr: unknown argument '" + printable(all) +
          "' (/s runs the screensaver, /p HWND its preview, /c its settings)",
      2};
}
