// A Windows program for the Windows saver's tests, cross-built beside
// orbelane.scr: it makes a window of its own and starts orbelane.scr with
// it, as Windows' screen saver settings do, and tells on stdout, one line
// each, what it sees from its side.
//   preview SCR ARGS W H W2 H2 GO END: a window with a W x H client area,
//     SCR started with ARGS ("%" standing for the window's number); the
//     child window it makes and its size; the window made W2 x H2 and the
//     child's size then; "ready", then, once the file GO exists, the window
//     destroyed (END "destroy") or this program ended with it standing
//     (END "exit"); with "destroy", how SCR ended.
//   dialog SCR ARGS: a window, SCR started with ARGS; the window titled
//     "Orbelane settings" once it appears, whether it is owned by this
//     window, each of its controls; then how SCR ended.
//   dpi: the DPI awareness this program, which has no manifest, was given
//     (0 unaware, 1 system, 2 per monitor) and the system's DPI.
// Every wait has a deadline; a line starting "failed" says what it waited
// for. The exit status is 0 when nothing failed.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
HWND host = nullptr;

LRESULT CALLBACK hostProcedure(HWND window, UINT message, WPARAM wParam,
                               LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

// Written as it stands: stdout's text mode would end each line in \r\n.
void say(const std::string &line) {
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), DWORD(text.size()),
            &written, nullptr);
}

int fail(const std::string &what) {
  say("failed: " + what);
  return 1;
}

// Handles messages until `done` holds or `ms` have passed: the windows of
// another process made in this one's need it to answer them.
template <class Done> bool pumpUntil(Done done, ULONGLONG ms) {
  const ULONGLONG deadline = GetTickCount64() + ms;
  while (!done()) {
    if (GetTickCount64() >= deadline)
      return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageW(&message);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return true;
}

std::wstring widen(const std::string &text) {
  std::wstring out(text.size() + 1, L'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(),
                                    int(out.size()));
  out.resize(n > 0 ? std::size_t(n - 1) : 0);
  return out;
}

std::string narrow(const std::wstring &text) {
  std::string out(text.size() * 4 + 1, '\0');
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(),
                                    int(out.size()), nullptr, nullptr);
  out.resize(n > 0 ? std::size_t(n - 1) : 0);
  return out;
}

std::string sizeOf(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return std::to_string(r.right) + "x" + std::to_string(r.bottom);
}

// A window whose client area is width x height.
void setClientSize(int width, int height) {
  RECT r{0, 0, width, height};
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  SetWindowPos(host, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER);
}

bool makeHost(int width, int height) {
  WNDCLASSEXW c{};
  c.cbSize = sizeof c;
  c.lpfnWndProc = hostProcedure;
  c.hInstance = GetModuleHandleW(nullptr);
  c.hbrBackground = HBRUSH(GetStockObject(GRAY_BRUSH));
  c.lpszClassName = L"OrbelaneTestHost";
  if (!RegisterClassExW(&c))
    return false;
  host = CreateWindowExW(0, c.lpszClassName, L"Orbelane test host",
                         WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                         c.hInstance, nullptr);
  if (!host)
    return false;
  setClientSize(width, height);
  ShowWindow(host, SW_SHOW);
  return true;
}

// SCR started with ARGS, "%" in them the host window's number.
bool start(const std::string &scr, std::string args,
           PROCESS_INFORMATION &process) {
  const std::string number =
      std::to_string(reinterpret_cast<std::uintptr_t>(host));
  for (std::size_t at; (at = args.find('%')) != std::string::npos;)
    args.replace(at, 1, number);
  std::wstring line = widen("\"" + scr + "\" " + args);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  return CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &process);
}

// How the process ended, once it has, within `ms`.
std::string ending(const PROCESS_INFORMATION &process, ULONGLONG ms) {
  const ULONGLONG began = GetTickCount64();
  if (!pumpUntil([&] { return WaitForSingleObject(process.hProcess, 0) == 0; },
                 ms))
    return "failed: orbelane.scr did not end within " + std::to_string(ms) +
           " ms";
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  return "ended " + std::to_string(status) + " after " +
         std::to_string(GetTickCount64() - began) + " ms";
}

int preview(const std::string &scr, const std::string &args, int width,
            int height, int width2, int height2, const std::string &go,
            const std::string &end) {
  if (!makeHost(width, height))
    return fail("cannot make the host window");
  say("client " + sizeOf(host));
  PROCESS_INFORMATION process{};
  if (!start(scr, args, process))
    return fail("cannot start " + scr);
  HWND child = nullptr;
  if (!pumpUntil([&] { return (child = GetWindow(host, GW_CHILD)) != nullptr; },
                 60000))
    return fail("no child window within 60 s");
  // Made, then sized and shown as its canvas is made.
  pumpUntil([&] { return IsWindowVisible(child) != FALSE; }, 10000);
  DWORD owner = 0;
  GetWindowThreadProcessId(child, &owner);
  say("child " + sizeOf(child) + std::string(" visible ") +
      (IsWindowVisible(child) ? "yes" : "no") + " other process " +
      (owner == process.dwProcessId ? "yes" : "no"));
  setClientSize(width2, height2);
  const std::string wanted = sizeOf(host);
  if (!pumpUntil([&] { return sizeOf(child) == wanted; }, 10000))
    return fail("the child did not become " + wanted + " within 10 s, it is " +
                sizeOf(child));
  say("resized " + wanted + " child " + sizeOf(child));
  say("ready");
  const std::wstring goFile = widen(go);
  if (!pumpUntil(
          [&] {
            return GetFileAttributesW(goFile.c_str()) !=
                   INVALID_FILE_ATTRIBUTES;
          },
          120000))
    return fail("no " + go + " within 120 s");
  if (end == "exit") {
    say("exiting");
    ExitProcess(0);
  }
  DestroyWindow(host);
  const std::string ended = ending(process, 10000);
  say(ended);
  return ended.starts_with("ended") ? 0 : 1;
}

int dialog(const std::string &scr, const std::string &args) {
  if (!makeHost(200, 100))
    return fail("cannot make the host window");
  PROCESS_INFORMATION process{};
  if (!start(scr, args, process))
    return fail("cannot start " + scr);
  HWND found = nullptr;
  if (!pumpUntil(
          [&] {
            return (found = FindWindowW(nullptr, L"Orbelane settings")) !=
                   nullptr;
          },
          60000))
    return fail("no window titled \"Orbelane settings\" within 60 s");
  // Its controls are made as it starts.
  pumpUntil([&] { return GetWindow(found, GW_CHILD) != nullptr; }, 10000);
  say(std::string("dialog owned by the host ") +
      (GetWindow(found, GW_OWNER) == host ? "yes" : "no"));
  for (HWND c = GetWindow(found, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    wchar_t className[64] = {}, text[256] = {};
    GetClassNameW(c, className, 64);
    DWORD_PTR got = 0;
    SendMessageTimeoutW(c, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text),
                        SMTO_ABORTIFHUNG, 5000, &got);
    std::string state = "-";
    if ((GetWindowLongW(c, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX &&
        narrow(className) == "Button")
      state = SendMessageW(c, BM_GETCHECK, 0, 0) == BST_CHECKED ? "checked"
                                                                : "unchecked";
    say("control " + narrow(className) + " " + state + " " + narrow(text));
  }
  say("shown");
  const std::string ended = ending(process, 120000);
  say(ended);
  return ended.starts_with("ended") ? 0 : 1;
}
int dpi() {
  const int given =
      int(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()));
  // The system's DPI as it is, not as told to an unaware program (96).
  SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
  say("awareness " + std::to_string(given) + " dpi " +
      std::to_string(GetDpiForSystem()));
  return 0;
}
} // namespace

int main(int argc, char **argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "preview" && argc == 10)
    return preview(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]),
                   std::atoi(argv[6]), std::atoi(argv[7]), argv[8], argv[9]);
  if (mode == "dialog" && argc == 4)
    return dialog(argv[2], argv[3]);
  if (mode == "dpi" && argc == 2)
    return dpi();
  std::fprintf(stderr, "usage: orbelane-test-host preview SCR ARGS W H W2 H2 "
                       "GO destroy|exit | dialog SCR ARGS | dpi\n");
  return 2;
}
