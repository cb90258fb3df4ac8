// Placing a framed window inside the desktop's free area: the HUD strip first,
// then as much of the frame as there is room for.
#include "frame/window_place.h"

#include <algorithm>

// One axis. `now` is where the inner area starts, `inner` its length, `before`
// and `after` the frame around it, [lo, hi) the free area. A frame that fits is
// pulled into the free area. One that does not has its inner area end where the
// free area ends: the far end holds the HUD strip (down) and the Save and Load
// buttons (right), and the far side of the frame is the thinner one, so it is
// what goes under a panel or past the screen's edge, not the view.
static int place_on_axis(int now, int inner, int before, int after, int lo, int hi) {
  if (before + inner + after <= hi - lo) return std::clamp(now, lo + before, hi - after - inner);
  return hi - inner;
}

InnerPlace place_in_work_area(InnerPlace now, int w, int h, FrameExtents frame, DesktopRect work) {
  return {place_on_axis(now.x, w, frame.left, frame.right, work.x, work.x + work.w),
          place_on_axis(now.y, h, frame.top, frame.bottom, work.y, work.y + work.h)};
}
