// Placing a framed window inside the desktop's free area: the HUD strip first,
// then as much of the frame as there is room for.
#include "frame/window_place.h"

#include <algorithm>

namespace {

bool empty(DesktopRect r) { return r.w <= 0 || r.h <= 0; }

DesktopRect intersect(DesktopRect a, DesktopRect b) {
  const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
  const int right = std::min(a.x + a.w, b.x + b.w), bottom = std::min(a.y + a.h, b.y + b.h);
  return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

long long overlap(DesktopRect a, DesktopRect b) {
  const DesktopRect both = intersect(a, b);
  return static_cast<long long>(both.w) * both.h;
}

// A rectangle someone published is usable when it is not empty and lies on the desktop.
bool usable(DesktopRect r, DesktopRect screen) {
  if (empty(r)) return false;
  const DesktopRect inside = intersect(r, screen);
  return inside.x == r.x && inside.y == r.y && inside.w == r.w && inside.h == r.h;
}

// Whether the pixel stretch [start, end] meets [lo, lo + length).
bool meets(int start, int end, int lo, int length) { return start < lo + length && end >= lo; }

// The monitor less what the panels reserve along its stretch of each desktop
// edge. A reservation that would leave nothing is a panel's mistake, not a wall.
DesktopRect cut_by_struts(DesktopRect monitor, DesktopRect screen,
                          const std::vector<PanelStrut>& struts) {
  int left = monitor.x, top = monitor.y;
  int right = monitor.x + monitor.w, bottom = monitor.y + monitor.h;
  const int screen_right = screen.x + screen.w, screen_bottom = screen.y + screen.h;
  for (const PanelStrut& s : struts) {
    if (s.top > 0 && meets(s.top_start_x, s.top_end_x, monitor.x, monitor.w))
      top = std::max(top, screen.y + s.top);
    if (s.bottom > 0 && meets(s.bottom_start_x, s.bottom_end_x, monitor.x, monitor.w))
      bottom = std::min(bottom, screen_bottom - s.bottom);
    if (s.left > 0 && meets(s.left_start_y, s.left_end_y, monitor.y, monitor.h))
      left = std::max(left, screen.x + s.left);
    if (s.right > 0 && meets(s.right_start_y, s.right_end_y, monitor.y, monitor.h))
      right = std::min(right, screen_right - s.right);
  }
  const DesktopRect cut = {left, top, right - left, bottom - top};
  return empty(cut) ? monitor : cut;
}

// One axis. `now` is where the inner area starts, `inner` its length, `before`
// and `after` the frame around it, [lo, hi) the free area. A frame that fits is
// pulled into the free area. One that does not has its inner area end where the
// free area ends: the far end holds the HUD strip (down) and the Save and Load
// buttons (right), and the far side of the frame is the thinner one, so it is
// what goes under a panel or past the screen's edge, not the view.
int place_on_axis(int now, int inner, int before, int after, int lo, int hi) {
  if (before + inner + after <= hi - lo) return std::clamp(now, lo + before, hi - after - inner);
  return hi - inner;
}

}  // namespace

DesktopRect free_area_for_window(const DesktopFacts& facts, DesktopRect window) {
  // The monitor: the one holding most of the window, else the primary.
  DesktopRect monitor = facts.screen;
  long long best = -1;
  for (const DesktopRect& m : facts.monitors) {
    if (!usable(m, facts.screen)) continue;
    const long long shared = overlap(m, window);
    if (shared > best) best = shared, monitor = m;
  }
  // What the window manager says of this monitor itself.
  DesktopRect published{};
  best = 0;
  for (const DesktopRect& area : facts.monitor_areas) {
    const long long shared = usable(area, facts.screen) ? overlap(area, monitor) : 0;
    if (shared > best) best = shared, published = intersect(area, monitor);
  }
  if (best > 0) return published;
  // The panels' own reservations tell each monitor apart, where the one
  // desktop-wide area takes the deepest panel's rows off every monitor.
  if (!facts.struts.empty()) return cut_by_struts(monitor, facts.screen, facts.struts);
  if (!facts.has_work_area || !usable(facts.work_area, facts.screen)) return monitor;
  const DesktopRect cut = intersect(monitor, facts.work_area);
  return empty(cut) ? monitor : cut;
}

InnerPlace place_in_work_area(InnerPlace now, int w, int h, FrameExtents frame, DesktopRect work) {
  return {place_on_axis(now.x, w, frame.left, frame.right, work.x, work.x + work.w),
          place_on_axis(now.y, h, frame.top, frame.bottom, work.y, work.y + work.h)};
}

bool strip_inside(InnerPlace at, int w, int h, int strip, DesktopRect work) {
  return at.x >= work.x && at.x + w <= work.x + work.w && at.y + h - strip >= work.y &&
         at.y + h <= work.y + work.h;
}
