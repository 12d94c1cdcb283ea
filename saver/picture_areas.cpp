#include "saver/picture_areas.h"

#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <tuple>

#include "picture/look.h"

float lineWidthFor(int width, int height, const Look &look) {
  return canvasLineWidth(width, height, look.width, look.height, look.widest);
}

std::vector<PictureArea> wholeWindow(int width, int height, const Look &look) {
  return {{0, 0, width, height, lineWidthFor(width, height, look)}};
}

namespace {
bool hasMonitors(Display *display) {
  int event = 0, error = 0, major = 0, minor = 0;
  return XRRQueryExtension(display, &event, &error) &&
         XRRQueryVersion(display, &major, &minor) &&
         (major > 1 || (major == 1 && minor >= 5));
}
} // namespace

std::vector<PictureArea> monitorAreas(Display *display, Window root, int width,
                                      int height, const Look &look) {
  if (!hasMonitors(display))
    return wholeWindow(width, height, look);
  int count = 0;
  XRRMonitorInfo *monitors = XRRGetMonitors(display, root, True, &count);
  std::vector<PictureArea> areas;
  for (int i = 0; i < count; ++i) {
    const XRRMonitorInfo &m = monitors[i];
    // Only what lies on the root window is drawn on.
    const int left = std::max(m.x, 0), top = std::max(m.y, 0);
    const int right = std::min(m.x + m.width, width);
    const int bottom = std::min(m.y + m.height, height);
    if (right <= left || bottom <= top)
      continue;
    // The monitor's own size sets its look: an area cut by the root
    // window's edge still draws the whole field over what is left.
    const int w = right - left, h = bottom - top;
    areas.push_back({left, height - bottom, w, h, lineWidthFor(w, h, look)});
  }
  if (monitors)
    XRRFreeMonitors(monitors);
  if (areas.empty())
    return wholeWindow(width, height, look);
  // The same order whatever order the server lists them in, so that a
  // listing in another order is no change; a mirrored monitor is drawn once,
  // or its lines would be blended twice.
  const auto order = [](const PictureArea &a, const PictureArea &b) {
    return std::tie(a.x, a.y, a.width, a.height) <
           std::tie(b.x, b.y, b.width, b.height);
  };
  std::sort(areas.begin(), areas.end(), order);
  areas.erase(std::unique(areas.begin(), areas.end()), areas.end());
  return areas;
}

int watchMonitors(Display *display, Window root) {
  if (!hasMonitors(display))
    return -1;
  int event = 0, error = 0;
  XRRQueryExtension(display, &event, &error);
  XRRSelectInput(display, root,
                 RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask |
                     RROutputChangeNotifyMask);
  return event;
}
