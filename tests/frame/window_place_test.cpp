// Where a framed game window goes when the desktop's panels leave too little room.
#include "frame/window_place.h"

#include <gtest/gtest.h>

namespace {

constexpr FrameExtents XFWM = {4, 4, 24, 4};  // a title bar and thin borders
constexpr int HUD_H = 50;                     // the HUD strip at the bottom of the inner area

}  // namespace

TEST(WindowPlace, KeepsTheHudStripInsideTheFreeArea) {
  const struct {
    const char* name;
    InnerPlace now;
    int w, h;
    FrameExtents frame;
    DesktopRect work;
    InnerPlace expected;
  } rows[] = {
      // 1920 x 1080 screens with panels, the 1680 x 1050 window placed by the window manager.
      {"bottom panel: the title bar goes above the screen",
       {120, 24},
       1680,
       1050,
       XFWM,
       {0, 0, 1920, 1050},
       {120, 0}},
      {"top and bottom panels: the view's top goes under the top one",
       {120, 50},
       1680,
       1050,
       XFWM,
       {0, 26, 1920, 1028},
       {120, 4}},
      {"top panel only: the bottom border goes past the screen's edge",
       {120, 50},
       1680,
       1050,
       XFWM,
       {0, 26, 1920, 1054},
       {120, 30}},
      {"a window manager that put it off the free area's right side",
       {300, 24},
       1680,
       1050,
       XFWM,
       {0, 0, 1920, 1050},
       {236, 0}},
      {"a free area narrower than the frame: the right end inside",
       {0, 24},
       1680,
       1050,
       XFWM,
       {0, 0, 1684, 1050},
       {4, 0}},
      // A window that fits keeps its place, or is pulled in just far enough.
      {"fits and inside: stays", {100, 100}, 1440, 900, XFWM, {0, 0, 1920, 1050}, {100, 100}},
      {"fits, reaches under the bottom panel",
       {100, 200},
       1440,
       900,
       XFWM,
       {0, 0, 1920, 1050},
       {100, 146}},
      {"fits, title bar above the free area",
       {100, 10},
       1440,
       900,
       XFWM,
       {0, 26, 1920, 1054},
       {100, 50}},
      {"fits exactly", {4, 24}, 1680, 1050, XFWM, {0, 0, 1688, 1078}, {4, 24}},
      {"no frame at all", {7, 9}, 1680, 1050, {0, 0, 0, 0}, {0, 0, 1920, 1050}, {7, 0}},
      {"free area off the origin (a left panel)",
       {0, 0},
       1680,
       1050,
       XFWM,
       {64, 0, 1856, 1050},
       {68, 0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const InnerPlace got = place_in_work_area(row.now, row.w, row.h, row.frame, row.work);
    EXPECT_EQ(got.x, row.expected.x);
    EXPECT_EQ(got.y, row.expected.y);
    // Whatever the place, the HUD strip, all of its width, lies in the free area.
    EXPECT_GE(got.x, row.work.x);
    EXPECT_LE(got.x + row.w, row.work.x + row.work.w);
    EXPECT_GE(got.y + row.h - HUD_H, row.work.y);
    EXPECT_LE(got.y + row.h, row.work.y + row.work.h);
  }
}
