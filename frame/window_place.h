// Where a framed game window goes on a desktop whose panels leave less room
// than the window and its frame need. Pure arithmetic: no Allegro, no X here.
#pragma once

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

// Where to put a window's inner area of w x h (the size the player chose,
// kept as it is), now at `now`, with the frame `frame`, inside the free area
// `work`. A window whose frame fits stays where it is, pulled into the free
// area if it reaches out of it. One that does not fit has its inner area end at
// the free area's bottom (and right) edge, so the HUD strip along its bottom
// and the buttons at its right end lie inside the free area: its title bar may then lie above the
// screen, or the top of its view under a panel. Any thread.
InnerPlace place_in_work_area(InnerPlace now, int w, int h, FrameExtents frame, DesktopRect work);
