#include "windows/saver_loop.h"

#include <windows.h>

#include <windowsx.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "field/field.h"
#include "picture/growth.h"
#include "windows/canvases.h"

namespace {

// A mouse that moves no further than this from where it was at start, in
// pixels each way, is a hand resting on it or a desk shaking, not a user.
constexpr int mouseSlack = 4;

constexpr const wchar_t *windowClass = L"OrbelaneScreenSaver";

// What the window procedure tells the loop.
struct Watch {
  std::optional<int> endStatus;
  std::optional<POINT> mouseAtStart;
  bool needsShow = false; // a window was painted over: show the canvases
};
Watch watch;

void endWith(int status) {
  if (!watch.endStatus)
    watch.endStatus = status;
}

void mouseAt(POINT p) {
  // Windows sends a move when the windows appear under the pointer; the
  // first one seen stands for where it was, if GetCursorPos could not say.
  if (!watch.mouseAtStart) {
    watch.mouseAtStart = p;
    return;
  }
  if (std::abs(p.x - watch.mouseAtStart->x) > mouseSlack ||
      std::abs(p.y - watch.mouseAtStart->y) > mouseSlack)
    endWith(0);
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam,
                                 LPARAM lParam) {
  switch (message) {
  case WM_KEYDOWN:
  case WM_SYSKEYDOWN:
  case WM_LBUTTONDOWN:
  case WM_RBUTTONDOWN:
  case WM_MBUTTONDOWN:
  case WM_XBUTTONDOWN:
  case WM_CLOSE:
    endWith(0);
    return 0;
  case WM_MOUSEMOVE: {
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(window, &p);
    mouseAt(p);
    return 0;
  }
  case WM_SETCURSOR:
    SetCursor(nullptr);
    return TRUE;
  case WM_SYSCOMMAND:
    // No second screensaver over this one, and no closing through the menu.
    if ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_CLOSE)
      return 0;
    break;
  case WM_PAINT: {
    PAINTSTRUCT paint;
    BeginPaint(window, &paint);
    EndPaint(window, &paint);
    watch.needsShow = true;
    return 0;
  }
  case WM_ERASEBKGND:
    return 1; // the canvas covers it all
  default:
    break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool registerClass() {
  WNDCLASSEXW c{};
  c.cbSize = sizeof c;
  c.style = CS_OWNDC;
  c.lpfnWndProc = windowProcedure;
  c.hInstance = GetModuleHandleW(nullptr);
  c.hCursor = nullptr; // no pointer over the picture
  c.lpszClassName = windowClass;
  return RegisterClassExW(&c) != 0;
}

// Handles every message waiting; false once the saver is to end.
bool handleMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT)
      endWith(int(message.wParam));
    DispatchMessageW(&message);
  }
  return !watch.endStatus;
}

void showAll(const std::vector<std::unique_ptr<Canvas>> &canvases) {
  for (const auto &canvas : canvases)
    canvas->show();
  watch.needsShow = false;
}
} // namespace

int runScreenSaver(const Settings &settings, std::uint32_t seed,
                   std::string &error) {
  if (!registerClass()) {
    error = "cannot register the window class";
    return 1;
  }
  std::vector<std::unique_ptr<Canvas>> canvases;
  for (const RECT &monitor : monitorRectangles()) {
    canvases.push_back(std::make_unique<Canvas>(
        windowClass, monitor, settings.lookWidth, settings.lookHeight));
    if (!canvases.back()->error().empty()) {
      error = canvases.back()->error();
      return 1;
    }
  }
  if (canvases.empty()) {
    error = "Windows lists no monitor";
    return 1;
  }
  if (POINT p; GetCursorPos(&p))
    watch.mouseAtStart = p;
  ShowCursor(FALSE);

  // The first display: a white canvas, and the circles' first step.
  Field field;
  field.replay({.seed = seed});
  for (const auto &canvas : canvases) {
    ShowWindow(canvas->window(), SW_SHOW);
    SetForegroundWindow(canvas->window());
  }
  showAll(canvases);

  Growth growth(settings.ticks, Clock::now());
  std::vector<ChordLine> lines;
  while (handleMessages()) {
    if (watch.needsShow)
      showAll(canvases);
    if (const int wait = growth.waitMs(Clock::now()); wait != 0) {
      // At rest only a message wakes the saver: no timer, no processor time.
      MsgWaitForMultipleObjectsEx(0, nullptr, wait < 0 ? INFINITE : DWORD(wait),
                                  QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      continue;
    }
    // One pass computed, drawn on every monitor's canvas.
    lines.clear();
    field.chordsOfPass(lines);
    for (const auto &canvas : canvases)
      canvas->draw(lines);
    field.move();
    growth.ticked(Clock::now());
    // Where the window kept the lines, the canvas's own pixels are shown
    // once it rests.
    for (const auto &canvas : canvases)
      if (!canvas->drawsOnWindow() || growth.ended())
        canvas->show();
  }
  canvases.clear();
  ShowCursor(TRUE);
  return *watch.endStatus;
}
