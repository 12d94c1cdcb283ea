// orbelane.scr: the Orbelane drawing as a Windows screensaver.
#include <windows.h>

#include <string>
#include <vector>

#include "windows/command_line.h"
#include "windows/saver_loop.h"
#include "windows/settings.h"

namespace {
// One line where the one who started the program reads it: standard error
// when it has one (a console, a pipe), else a message box.
void tell(const std::string &line) {
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err && err != INVALID_HANDLE_VALUE) {
    const std::string text = line + "\n";
    DWORD written = 0;
    if (WriteFile(err, text.data(), DWORD(text.size()), &written, nullptr))
      return;
  }
  const int wide =
      MultiByteToWideChar(CP_UTF8, 0, line.c_str(), -1, nullptr, 0);
  std::wstring text(std::size_t(wide > 0 ? wide : 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, line.c_str(), -1, text.data(), wide);
  MessageBoxW(nullptr, text.c_str(), L"Orbelane", MB_OK | MB_ICONINFORMATION);
}
} // namespace

int main(int argc, char **argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const Request request = readCommandLine(args);
  if (request != Request::screenSaver) {
    const Refusal refusal = refusalOf(request, args);
    tell(refusal.line);
    return refusal.status;
  }
  // Windows may start the saver again while it runs: the second one leaves
  // the first alone. The mutex goes with the process.
  CreateMutexW(nullptr, TRUE, L"Local\\OrbelaneScreenSaver");
  if (GetLastError() == ERROR_ALREADY_EXISTS)
    return 0;

  const Settings settings = readSettings();
  std::uint32_t seed = settings.seed;
  if (settings.randomSeed) {
    const std::optional<std::uint32_t> drawn = drawSeed();
    if (!drawn) {
      tell("orbelane.scr: cannot read the system's random source");
      return 1;
    }
    seed = *drawn;
  }
  writeLastSeed(seed);
  std::string error;
  const int status = runScreenSaver(settings, seed, error);
  if (!error.empty())
    tell("orbelane.scr: " + error);
  return status;
}
