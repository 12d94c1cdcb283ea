// What orbelane.scr is asked to do, from the arguments Windows starts a
// screensaver with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class Request {
  screenSaver, // /s: full screen until the user comes back
  preview,     // /p HWND: the picture in that window, until it goes
  settings,    // /c, /c:HWND or no argument: the settings dialog
  password,    // /a: change the saver's password, which Orbelane has none of
  noWindow,    // /p without a window's number
  unknown,     // anything else
};

struct Command {
  Request request = Request::unknown;
  // The window of /p, or the owner of /c's dialog; 0 for none.
  std::uintptr_t window = 0;
};

// `args` without the program's name. Windows gives "/s", "-s", "/S", and
// sometimes a value after a colon ("/s:...") or as the next argument
// ("/p 1234"); only the letter counts, and the value for /p and /c.
Command readCommandLine(const std::vector<std::string> &args);

// The one line a request that is refused ends with, and its exit status.
struct Refusal {
  std::string line;
  int status;
};
Refusal refusalOf(Request request, const std::vector<std::string> &args);
