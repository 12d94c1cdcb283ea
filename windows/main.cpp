// orbelane.scr: the Orbelane drawing as a Windows screensaver.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "windows/command_line.h"
#include "windows/preview_loop.h"
#include "windows/saver_loop.h"
#include "windows/settings.h"
#include "windows/settings_dialog.h"

namespace {
// Each monitor drawn at its device pixels, as the manifest asks; set here
// too for a start that did not read it. Where the manifest was read first
// the awareness is set already and these calls change nothing.
// SetProcessDpiAwarenessContext is looked up, as Windows before 10 1703
// has none; Wine 8 has it but knows no PerMonitorV2.
void drawAtDevicePixels() {
  using SetContext = BOOL(WINAPI *)(DPI_AWARENESS_CONTEXT);
  const auto set =
      reinterpret_cast<SetContext>(reinterpret_cast<void *>(GetProcAddress(
          GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
  if (set) {
    if (!set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
      set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    return;
  }
  // Windows Vista to 8.1: drawn at the system's DPI, so unstretched at least
  // where all monitors share one scale.
  SetProcessDPIAware();
}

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

// The seed of the settings: the one set, or a new one each start.
std::optional<std::uint32_t> seedOf(const Settings &settings) {
  if (!settings.randomSeed)
    return settings.seed;
  const std::optional<std::uint32_t> drawn = drawSeed();
  if (!drawn)
    tell("orbelane.scr: cannot read the system's random source");
  return drawn;
}

int preview(std::uintptr_t window) {
  const HWND parent = reinterpret_cast<HWND>(window);
  if (!IsWindow(parent)) {
    tell("orbelane.scr: there is no window " + std::to_string(window) +
         " to draw the preview in");
    return 2;
  }
  const Settings settings = readSettings();
  // LastSeed is left as it is: it keeps the last random full-screen
  // picture's seed, which a preview opened after it is not to take away.
  const std::optional<std::uint32_t> seed = seedOf(settings);
  if (!seed)
    return 1;
  std::string error;
  const int status = runPreview(parent, settings, *seed, error);
  if (!error.empty())
    tell("orbelane.scr: " + error);
  return status;
}

int settingsDialog(std::uintptr_t window) {
  std::string error;
  const int status = runSettingsDialog(reinterpret_cast<HWND>(window), error);
  if (!error.empty())
    tell("orbelane.scr: " + error);
  return status;
}
} // namespace

int main(int argc, char **argv) {
  // Before any window, the settings dialog's and a message's too.
  drawAtDevicePixels();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const Command command = readCommandLine(args);
  if (command.request == Request::preview)
    return preview(command.window);
  if (command.request == Request::settings)
    return settingsDialog(command.window);
  if (command.request != Request::screenSaver) {
    const Refusal refusal = refusalOf(command.request, args);
    tell(refusal.line);
    return refusal.status;
  }
  // Windows may start the saver again while it runs: the second one leaves
  // the first alone. The mutex goes with the process.
  CreateMutexW(nullptr, TRUE, L"Local\\OrbelaneScreenSaver");
  if (GetLastError() == ERROR_ALREADY_EXISTS)
    return 0;

  const Settings settings = readSettings();
  const std::optional<std::uint32_t> seed = seedOf(settings);
  if (!seed)
    return 1;
  // Only a drawn seed is kept: the settings dialog offers it as the last
  // random picture's, which a seed set by hand is not.
  if (settings.randomSeed)
    writeLastSeed(*seed);
  std::string error;
  const int status = runScreenSaver(settings, *seed, error);
  if (!error.empty())
    tell("orbelane.scr: " + error);
  return status;
}
