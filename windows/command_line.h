// What orbelane.scr is asked to do, from the arguments Windows starts a
// screensaver with.
#pragma once

#include <string>
#include <vector>

enum class Request {
  screenSaver, // /s: full screen until the user comes back
  password,    // /a: change the saver's password, which Orbelane has none of
  unknown,     // anything else, for now /p, /c and no argument too
};

// `args` without the program's name. Windows gives "/s", "-s", "/S", and
// sometimes a value after a colon ("/s:..."); only the letter counts.
Request readCommandLine(const std::vector<std::string> &args);

// The one line a request other than /s ends with, and its exit status.
struct Refusal {
  std::string line;
  int status;
};
Refusal refusalOf(Request request, const std::vector<std::string> &args);
