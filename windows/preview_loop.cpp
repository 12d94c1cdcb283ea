#include "windows/preview_loop.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "field/field.h"
#include "picture/growth.h"
#include "windows/canvases.h"

namespace {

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

  Growth growth(settings.ticks, Clock::now());
  // A canvas resized once the picture has grown, catching up with it.
  std::optional<CatchUp> catchUp;
  std::vector<ChordLine> lines;
  const auto drawPass = [&](const Field &f) {
    lines.clear();
    f.chordsOfPass(lines);
    canvas.draw(lines);
  };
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
      // The picture of the new size, drawn to the ticks done.
      catchUp.emplace(seed);
      watch.needsShow = true;
    }
    if (catchUp) {
      if (catchUp->drawUntil(growth.done(), growth.sliceEnd(Clock::now()),
                             drawPass))
        catchUp.reset();
      watch.needsShow = true; // each slice shown as it is drawn
    }
    if (watch.needsShow) {
      canvas.show();
      watch.needsShow = false;
    }
    if (!catchUp) {
      int wait = growth.waitMs(Clock::now());
      wait = wait < 0 ? lookMs : std::min(wait, lookMs);
      if (wait > 0) {
        MsgWaitForMultipleObjectsEx(0, nullptr, DWORD(wait), QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE);
        continue;
      }
    }
    if (!growth.due(Clock::now()))
      continue;
    // While the canvas catches up, the picture's circles move on alone.
    if (!catchUp)
      drawPass(field);
    field.move();
    growth.ticked(Clock::now());
    if (!catchUp && (!canvas.drawsOnWindow() || growth.ended()))
      canvas.show();
  }
  return 0;
}
