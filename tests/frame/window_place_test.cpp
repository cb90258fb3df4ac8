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

namespace {

// Two monitors side by side: 1920 x 1080 on the left, 1280 x 1024 on the right.
constexpr DesktopRect DESKTOP = {0, 0, 3200, 1080};
constexpr DesktopRect LEFT = {0, 0, 1920, 1080};
constexpr DesktopRect RIGHT = {1920, 0, 1280, 1024};
// A 48-row panel along the bottom of each, as the panels publish them: depth
// from the desktop's bottom edge, over their own monitor's columns.
constexpr PanelStrut LEFT_PANEL = {0, 0, 0, 48, 0, 0, 0, 0, 0, 0, 0, 1919};
constexpr PanelStrut RIGHT_PANEL = {0, 0, 0, 56 + 48, 0, 0, 0, 0, 0, 0, 1920, 3199};
// The one desktop-wide area a window manager makes of them: the deeper one everywhere.
constexpr DesktopRect WHOLE_AREA = {0, 0, 3200, 1080 - 104};
constexpr DesktopRect ON_LEFT = {120, 0, 1688, 1078};  // a framed 1680 x 1050 window
constexpr DesktopRect ON_RIGHT = {2000, 10, 1000, 700};

DesktopFacts two_monitors() {
  DesktopFacts facts;
  facts.screen = DESKTOP;
  facts.monitors = {LEFT, RIGHT};
  facts.has_work_area = true;
  facts.work_area = WHOLE_AREA;
  facts.struts = {LEFT_PANEL, RIGHT_PANEL};
  return facts;
}

DesktopFacts one_monitor(DesktopRect work_area) {
  DesktopFacts facts;
  facts.screen = {0, 0, 1920, 1080};
  facts.has_work_area = true;
  facts.work_area = work_area;
  return facts;
}

}  // namespace

TEST(WindowPlace, TheFreeAreaIsTheOneOfTheMonitorHoldingTheWindow) {
  DesktopFacts per_monitor = two_monitors();
  per_monitor.monitor_areas = {{1920, 0, 1280, 990}, {0, 0, 1920, 1000}};
  DesktopFacts no_struts = two_monitors();
  no_struts.struts.clear();
  DesktopFacts no_area = two_monitors();
  no_area.has_work_area = false;
  no_area.struts.clear();
  DesktopFacts nonsense_area = two_monitors();
  nonsense_area.work_area = {0, -200, 1920, 5000};
  DesktopFacts primary_right = two_monitors();
  primary_right.monitors = {RIGHT, LEFT};
  DesktopFacts monitor_off_desktop = two_monitors();
  monitor_off_desktop.monitors = {{-500, 0, 1920, 1080}, RIGHT};
  DesktopFacts panel_over_everything = one_monitor({0, 0, 1920, 1032});
  panel_over_everything.struts = {{0, 0, 0, 5000, 0, 0, 0, 0, 0, 0, 0, 1919}};
  const struct {
    const char* name;
    DesktopFacts facts;
    DesktopRect window;
    DesktopRect expected;
  } rows[] = {
      {"left monitor: only its own panel's rows", two_monitors(), ON_LEFT, {0, 0, 1920, 1032}},
      {"right monitor: its own panel, above its shorter bottom",
       two_monitors(),
       ON_RIGHT,
       {1920, 0, 1280, 976}},
      {"a window across both: the monitor holding more of it",
       two_monitors(),
       {1500, 0, 1000, 800},
       {1920, 0, 1280, 976}},
      {"a window on neither: the primary monitor",
       primary_right,
       {-3000, 0, 100, 100},
       {1920, 0, 1280, 976}},
      {"areas the window manager publishes per monitor win",
       per_monitor,
       ON_LEFT,
       {0, 0, 1920, 1000}},
      {"no panels to read: the monitor cut by the desktop's area",
       no_struts,
       ON_LEFT,
       {0, 0, 1920, 976}},
      {"no area published, no panels (a Wayland desktop): the whole monitor", no_area, ON_LEFT,
       LEFT},
      {"an area off the desktop: the panels still count",
       nonsense_area,
       ON_LEFT,
       {0, 0, 1920, 1032}},
      {"a monitor reported off the desktop is no monitor",
       monitor_off_desktop,
       ON_LEFT,
       {1920, 0, 1280, 976}},
      {"a reservation leaving nothing is ignored",
       panel_over_everything,
       ON_LEFT,
       {0, 0, 1920, 1080}},
      {"one monitor, no monitors reported: the desktop's area",
       one_monitor({0, 0, 1920, 1032}),
       ON_LEFT,
       {0, 0, 1920, 1032}},
      {"an area reaching past the desktop: the monitor",
       one_monitor({0, 0, 5000, 5000}),
       ON_LEFT,
       {0, 0, 1920, 1080}},
      {"an area starting above the desktop: the monitor",
       one_monitor({0, -30, 1920, 1080}),
       ON_LEFT,
       {0, 0, 1920, 1080}},
      {"an empty area: the monitor", one_monitor({0, 0, 0, 0}), ON_LEFT, {0, 0, 1920, 1080}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const DesktopRect got = free_area_for_window(row.facts, row.window);
    EXPECT_EQ(got.x, row.expected.x);
    EXPECT_EQ(got.y, row.expected.y);
    EXPECT_EQ(got.w, row.expected.w);
    EXPECT_EQ(got.h, row.expected.h);
  }
}
