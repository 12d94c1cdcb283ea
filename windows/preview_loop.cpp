#include "windows/preview_loop.h"

#include <chrono>
#include <vector>

#include "field/field.h"
#include "picture/tick.h"
#include "windows/canvases.h"

namespace {
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const wchar_t *windowClass = L"OrbelanePreview";

// Windows tells a child of another process's window neither that the
// parent changed its size nor always that it went: both are looked at this
// often, at rest too (a look costs no measurable processor time).
constexpr int lookMs = 200;

struct Watch {
  bool destroyed = false; // the child, with its parent or on its own
  bool needsShow = false;
};
Watch watch;

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam,
                                 LPARAM lParam) {
  switch (message) {
  case WM_DESTROY:
    watch.destroyed = true;
    return 0;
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
  c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  c.lpszClassName = windowClass;
  return RegisterClassExW(&c) != 0;
}

// Handles every message waiting; false once the preview is to end.
bool handleMessages(HWND parent) {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT)
      return false;
    DispatchMessageW(&message);
  }
  return !watch.destroyed && IsWindow(parent);
}
} // namespace

int runPreview(HWND parent, const Settings &settings, std::uint32_t seed,
               std::string &error) {
  if (!registerClass()) {
    error = "cannot register the window class";
    return 1;
  }
  Canvas canvas(windowClass, parent, settings.lookWidth, settings.lookHeight);
  if (!canvas.error().empty()) {
    error = canvas.error();
    return 1;
  }
  Field field;
  field.replay({.seed = seed});
  canvas.show();

  long ticksDone = 0;
  auto nextTick = Clock::now() + milliseconds(firstTickDelayMs);
  std::vector<ChordLine> lines;
  while (handleMessages(parent)) {
    RECT area{};
    GetClientRect(parent, &area);
    if (area.right != canvas.width() || area.bottom != canvas.height()) {
      SetWindowPos(canvas.window(), nullptr, 0, 0, area.right, area.bottom,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      if (!canvas.resize(area.right, area.bottom)) {
        error = canvas.error();
        return 1;
      }
      // The picture of the new size grown as far as the old one had.
      field.replay({.seed = seed, .ticks = ticksDone});
      watch.needsShow = true;
    }
    if (watch.needsShow) {
      canvas.show();
      watch.needsShow = false;
    }
    const bool resting = settings.ticks && ticksDone >= settings.ticks;
    auto wait = milliseconds(lookMs);
    if (!resting)
      wait = std::min(wait,
                      std::chrono::ceil<milliseconds>(nextTick - Clock::now()));
    if (wait.count() > 0) {
      MsgWaitForMultipleObjectsEx(0, nullptr, DWORD(wait.count()), QS_ALLINPUT,
                                  MWMO_INPUTAVAILABLE);
      continue;
    }
    lines.clear();
    field.chordsOfPass(lines);
    canvas.draw(lines);
    field.move();
    ++ticksDone;
    if (!canvas.drawsOnWindow() || ticksDone == settings.ticks)
      canvas.show();
    nextTick = Clock::now() + milliseconds(tickDelayMs);
  }
  return 0;
}
