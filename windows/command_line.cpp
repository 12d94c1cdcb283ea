#include "windows/command_line.h"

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
} // namespace

Request readCommandLine(const std::vector<std::string> &args) {
  if (args.empty())
    return Request::unknown;
  const char letter = letterOf(args[0]);
  // "/a HWND": the window the password dialog would belong to.
  if (letter == 'a')
    return Request::password;
  if (letter == 's' && args.size() == 1)
    return Request::screenSaver;
  return Request::unknown;
}

Refusal refusalOf(Request request, const std::vector<std::string> &args) {
  if (request == Request::password)
    return {"orbelane.scr: Orbelane has no password to set (/a is not "
            "supported)",
            1};
  if (args.empty())
    return {"orbelane.scr: no settings dialog yet: set HKCU\\Software\\"
            "Orbelane in the registry, and run /s for the screensaver",
            2};
  std::string all;
  for (const std::string &arg : args)
    all += (all.empty() ? "" : " ") + arg;
  return {"orbelane.scr: unknown argument '" + printable(all) +
              "' (/s runs the screensaver)",
          2};
}
