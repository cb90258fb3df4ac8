// Where a framed game window goes on a desktop whose panels leave less room
// than the window and its frame need, and which part of the desktop is the
// room it has. Pure arithmetic: no Allegro, no window system here.
#pragma once

#include <vector>

// A rectangle in root (desktop) pixels.
struct DesktopRect {
  int x, y, w, h;
};

// What the window manager draws around the inner area, in pixels.
struct FrameExtents {
  int left, right, top, bottom;
};

// The top-left corner of the inner area, in root pixels.
struct InnerPlace {
  int x, y;
};

// A panel's reservation along the edges of the whole desktop: how deep it
// reaches in from each edge, and along which stretch of that edge (first and
// last pixel, inclusive). A panel that names no stretch reserves the edge's
// whole length.
struct PanelStrut {
  int left, right, top, bottom;
  int left_start_y, left_end_y, right_start_y, right_end_y;
  int top_start_x, top_end_x, bottom_start_x, bottom_end_x;
};

// What the desktop says about its room, as read from it: any of it may be
// missing or nonsense (any client may write it).
struct DesktopFacts {
  DesktopRect screen;                      // the whole desktop
  std::vector<DesktopRect> monitors;       // the primary first; none: the desktop is one monitor
  bool has_work_area = false;              // the window manager publishes a desktop-wide area
  DesktopRect work_area{};                 // that area, when it does
  std::vector<DesktopRect> monitor_areas;  // areas the window manager publishes per monitor
  std::vector<PanelStrut> struts;          // the panels' reservations
};

// The free area of the monitor that holds most of `window` (the frame's
// outer rectangle; the primary monitor when it lies on none): what the window
// manager publishes for that monitor; else that monitor less the panels'
// reservations on it; else that monitor cut by the desktop-wide area; else
// the whole monitor. What lies off the desktop or is empty counts as
// unpublished. Never empty while the desktop is not. Any thread.
DesktopRect free_area_for_window(const DesktopFacts& facts, DesktopRect window);

// Where to put a window's inner area of w x h (the size the player chose,
// kept as it is), now at `now`, with the frame `frame`, inside the free area
// `work`. A window whose frame fits stays where it is, pulled into the free
// area if it reaches out of it. One that does not fit has its inner area end
// at the free area's bottom (and right) edge, so the HUD strip along its
// bottom and the buttons at its right end lie inside the free area: its title
// bar may then lie above the screen, or the top of its view under a panel.
// Any thread.
InnerPlace place_in_work_area(InnerPlace now, int w, int h, FrameExtents frame, DesktopRect work);

// Whether the bottom `strip` rows of an inner area of w x h at `at`, all of
// their width, lie inside `work`. Any thread.
bool strip_inside(InnerPlace at, int w, int h, int strip, DesktopRect work);
