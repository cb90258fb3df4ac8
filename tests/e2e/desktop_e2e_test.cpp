// The game on a desktop as players have one: full screen under a real window
// manager with a panel; a window taller than the room a bottom panel leaves,
// under three window managers, with nonsense on the root and on two monitors;
// a menu that comes back after another window covered it; and keys let go in
// another window.

// Google Test before the X headers, whose macros (None, Bool) it would trip over.
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"

namespace {

constexpr Pixel GREY = {165, 165, 165};

// A panel of one separator along one edge (%s: its position), so the desktop
// starts the same on every machine.
constexpr const char* PANEL_CONFIG = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="%s"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator"/>
  </property>
</channel>
)";

// A window manager and a panel in a D-Bus session of their own (xfce4-panel
// reaches its settings daemon through it), all in one process group.
struct Desktop {
  pid_t group = -1;
  std::string home;  // settings and caches, removed at the end
  Desktop() = default;
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;
  ~Desktop();
};

void stop_desktop(Desktop& desktop) {
  if (desktop.group > 0) {
    kill(-desktop.group, SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(-desktop.group, SIGKILL);  // the bus also started the settings daemon in this group
    waitpid(desktop.group, nullptr, 0);
    desktop.group = -1;
  }
  if (!desktop.home.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(desktop.home, ignored);
    desktop.home.clear();
  }
}

Desktop::~Desktop() { stop_desktop(*this); }

// The work area (x, y, w, h) as the window manager publishes it, or nothing.
std::vector<long> work_area(Display* x) {
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  std::vector<long> area;
  const Atom work_area = XInternAtom(x, "_NET_WORKAREA", False);
  if (XGetWindowProperty(x, DefaultRootWindow(x), work_area, 0, 4, False, XA_CARDINAL, &type,
                         &format, &items, &after, &data) == Success &&
      data && items >= 4)
    area.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + 4);
  if (data) XFree(data);
  return area;
}

// Where the desktop's panel is: a strip along the top or the bottom, or none
// (the desktop is ready once the window manager publishes its area).
enum PanelEdge { PANEL_TOP, PANEL_BOTTOM, PANEL_NONE };

// The desktops the tests play on: a window manager with a panel along one edge.
struct DesktopKind {
  const char* command;  // run by sh in the desktop's session
  PanelEdge edge;
  const char* xfce_panel_position = "p=6;x=0;y=0";  // along the top
};

constexpr DesktopKind XFWM_TOP_PANEL = {"xfwm4 --compositor=off & xfce4-panel & wait", PANEL_TOP};
constexpr DesktopKind XFWM_BOTTOM_PANEL = {"xfwm4 --compositor=off & xfce4-panel & wait",
                                           PANEL_BOTTOM, "p=8;x=0;y=0"};
// tint2's own settings put its panel along the bottom.
constexpr DesktopKind OPENBOX_BOTTOM_PANEL = {"openbox & tint2 & wait", PANEL_BOTTOM};
// The panels are the test's own docks (open_dock), made before the window manager starts.
constexpr DesktopKind OPENBOX_DOCKS = {"openbox & wait", PANEL_BOTTOM};
constexpr DesktopKind OPENBOX_ALONE = {"openbox & wait", PANEL_NONE};
constexpr DesktopKind MUTTER_DOCK = {"mutter --x11 --replace --sm-disable & wait", PANEL_BOTTOM};

// Starts the desktop on `display` and waits until the panel's strip is
// reserved along its edge. False when that does not happen in time.
bool start_desktop(Desktop& desktop, const std::string& display,
                   const DesktopKind& kind = XFWM_TOP_PANEL) {
  char pattern[] = "/tmp/brimdell-desktop-XXXXXX";
  if (!mkdtemp(pattern)) return false;
  desktop.home = pattern;
  const std::string channels = desktop.home + "/config/xfce4/xfconf/xfce-perchannel-xml";
  std::filesystem::create_directories(channels);
  char config[2048];
  snprintf(config, sizeof config, PANEL_CONFIG, kind.xfce_panel_position);
  std::ofstream(channels + "/xfce4-panel.xml") << config;
  desktop.group = fork();
  if (desktop.group == 0) {
    setpgid(0, 0);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("HOME", desktop.home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (desktop.home + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (desktop.home + "/cache").c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus to start and stop
    execlp("dbus-run-session", "dbus-run-session", "--", "sh", "-c", kind.command,
           static_cast<char*>(nullptr));
    _exit(127);
  }
  if (desktop.group < 0) return false;
  setpgid(desktop.group, desktop.group);  // either side may run first
  Display* x = XOpenDisplay(display.c_str());
  if (!x) return false;
  bool ready = false;
  for (int i = 0; i < 600 && !ready; ++i) {  // 30 s: a cold start on a busy machine
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::vector<long> area = work_area(x);
    const int screen_h = DisplayHeight(x, DefaultScreen(x));
    ready = area.size() == 4 && (kind.edge == PANEL_NONE  ? true
                                 : kind.edge == PANEL_TOP ? area[1] > 0
                                                          : area[1] == 0 && area[3] < screen_h);
  }
  XCloseDisplay(x);
  return ready;
}

// A plain window of the test's own at root (x, y), mapped and drawn white,
// above everything (no window manager moves it).
Window open_own_window(Display* x, int left, int top, int w, int h) {
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = WhitePixel(x, DefaultScreen(x));
  const Window window = XCreateWindow(
      x, DefaultRootWindow(x), left, top, static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
      CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(x, window);
  XSync(x, False);
  return window;
}

// A panel of the test's own: a dock window at `panel` (root pixels) that
// reserves the rows from its top to the screen's bottom, over its own columns,
// as a panel along a monitor's bottom does. It lives as long as `x`.
Window open_dock(Display* x, int left, int top, int w, int h) {
  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(x, DefaultScreen(x));
  const Window dock = XCreateWindow(x, DefaultRootWindow(x), left, top, static_cast<unsigned>(w),
                                    static_cast<unsigned>(h), 0, CopyFromParent, InputOutput,
                                    CopyFromParent, CWBackPixel, &attributes);
  const Atom type = XInternAtom(x, "_NET_WM_WINDOW_TYPE_DOCK", False);
  XChangeProperty(x, dock, XInternAtom(x, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&type), 1);
  const long bottom = DisplayHeight(x, DefaultScreen(x)) - top;
  const long strut[12] = {0, 0, 0, bottom, 0, 0, 0, 0, 0, 0, left, left + w - 1};
  XChangeProperty(x, dock, XInternAtom(x, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 12);
  XSizeHints hints{};
  hints.flags = USPosition | USSize;
  hints.x = left, hints.y = top, hints.width = w, hints.height = h;
  XSetWMNormalHints(x, dock, &hints);
  XMapWindow(x, dock);
  XSync(x, False);
  return dock;
}

// Writes 32-bit values to a root property, as any client may.
void set_root_cardinals(Display* x, const char* name, const std::vector<long>& values) {
  XChangeProperty(x, DefaultRootWindow(x), XInternAtom(x, name, False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(values.data()),
                  static_cast<int>(values.size()));
  XSync(x, False);
}

// One 32-bit value of a root property, or -1.
long root_cardinal(Display* x, const char* name) {
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  long value = -1;
  if (XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, name, False), 0, 1, False,
                         XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
      data && items == 1)
    value = *reinterpret_cast<long*>(data);
  if (data) XFree(data);
  return value;
}

int grey_pixels(const Image& shot, int left, int top, int w, int h) {
  int count = 0;
  for (int y = top; y < top + h; ++y)
    for (int x = left; x < left + w; ++x) count += shot.at(x, y) == GREY;
  return count;
}

int dark_pixels(const Image& shot, int left, int top, int w, int h) {
  int count = 0;
  for (int y = top; y < top + h; ++y)
    for (int x = left; x < left + w; ++x) {
      const Pixel p = shot.at(x, y);
      count += p.r < 90 && p.g < 90 && p.b < 90;
    }
  return count;
}

// Starts the game on `display`, picks 1680 x 1050 and a new world, and waits
// for the game window and its threads. Returns the window, or 0.
Window start_tall_window(GameRun& run, const std::string& display) {
  if (!start_game(run,
                  {.with_font = true, .workdir = "", .env = {}, .display = display, .program = {}}))
    return 0;
  const Window menu = wait_for_window(run, 640, 240, 20);
  if (!menu) return 0;
  // The menu has drawn its buttons and is about to read the mouse.
  for (int i = 0; i < 100 && grey_pixels(grab(run, menu), 0, 0, 640, 240) < 6 * 2500; ++i)
    pump(run, 0.2);
  // 1680x1050, twice: a menu just mapped on a busy machine, or a window
  // manager that takes the first click to focus it, can miss one.
  for (int i = 0; i < 2; ++i) {
    pump(run, 0.5);
    click(run, menu, 390, 70);
  }
  // New World, clicked again while the menu has not yet heard it.
  const Window game = start_new_world(run, 1680, 1050, 20);
  if (game) pump(run, 1.5);  // the window manager settles it
  return game;
}

// Whether the HUD strip of a 1680 x 1050 window at `at`, all of its width,
// lies in [left, right) x [top, bottom).
::testing::AssertionResult hud_strip_within(const WindowGeometry& at, int left, int top, int right,
                                            int bottom) {
  if (at.x >= left && at.x + 1680 <= right && at.y + 1000 >= top && at.y + 1050 <= bottom)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "window at (" << at.x << ", " << at.y << "), free area [" << left << ", " << right
         << ") x [" << top << ", " << bottom << ")";
}

// A real click where the player sees Save on the screen, and the save it makes.
void click_save_on_screen(GameRun& run, const WindowGeometry& at) {
  click(run, DefaultRootWindow(run.x), at.x + 1680 - 80, at.y + 1050 - 5);
  ASSERT_TRUE(wait_for_output(run, "Saved the world!\n")) << run.output;
  EXPECT_EQ(std::filesystem::file_size(run.workdir + "/BrimdellSave.wld"), 9677080u);
}

}  // namespace

TEST(Desktop, FullScreenUnderAPanelCoversTheScreenAndItsSaveButtonWorks) {
  PrivateX server;
  ASSERT_TRUE(start_private_x(server, 1920, 1080));
  Desktop desktop;
  ASSERT_TRUE(start_desktop(desktop, server.name)) << "the panel never reserved its strip";
  GameRun run;
  ASSERT_TRUE(start_game(
      run, {.with_font = true, .workdir = "", .env = {}, .display = server.name, .program = {}}));
  const Window menu = wait_for_window(run, 640, 240, 20);
  ASSERT_NE(menu, 0u) << run.output;
  ASSERT_TRUE(wait_for_menu_drawn(run, menu)) << run.output;
  click(run, menu, 540, 70);  // Fullscreen
  const Window game = choose_in_menu(run, menu, 255, 180, 1920, 1080, 20);
  ASSERT_NE(game, 0u) << run.output;
  // The window manager settles it.
  wait_until(run, [&] {
    const WindowGeometry g = window_geometry(run, game);
    return g.x == 0 && g.y == 0 && g.w == 1920 && g.h == 1080 && !g.framed;
  });

  const WindowGeometry geometry = window_geometry(run, game);
  EXPECT_EQ(geometry.x, 0);
  EXPECT_EQ(geometry.y, 0);
  EXPECT_EQ(geometry.w, 1920);
  EXPECT_EQ(geometry.h, 1080);
  EXPECT_FALSE(geometry.framed);
  // The HUD's buttons in the bottom 25 rows of the screen: Save at 1820..1859,
  // Load at 1880..1919, grey with their black labels. A busy machine can take
  // a while over the first frames after the window manager has placed it.
  Image screen = grab_screen(run);
  ASSERT_EQ(screen.w, 1920);
  ASSERT_EQ(screen.h, 1080);
  for (int i = 0; i < 100 && grey_pixels(screen, 1820, 1055, 40, 25) <= 600; ++i) {
    pump(run, 0.2);
    screen = grab_screen(run);
  }
  EXPECT_GT(grey_pixels(screen, 1820, 1055, 40, 25), 600) << "Save";
  EXPECT_GT(grey_pixels(screen, 1880, 1055, 40, 25), 600) << "Load";
  EXPECT_GT(dark_pixels(screen, 1822, 1058, 36, 20), 15) << "Save's label";
  EXPECT_GT(dark_pixels(screen, 1882, 1058, 36, 20), 15) << "Load's label";

  click(run, DefaultRootWindow(run.x), 1840, 1075);  // where the player sees Save
  ASSERT_TRUE(wait_for_output(run, "Saved the world!\n")) << run.output;
  EXPECT_EQ(std::filesystem::file_size(run.workdir + "/BrimdellSave.wld"), 9677080u);
  close_window(run, game);
  EXPECT_EQ(wait_exit(run), 0) << run.output;
}

TEST(Desktop, AWindowTallerThanTheFreeAreaKeepsItsHudAboveABottomPanel) {
  // 1920 x 1080 with a panel along the bottom: a 1680 x 1050 window and its
  // title bar do not fit above it. Where the window manager refuses to put the
  // title bar above the screen, the window goes without its frame.
  const struct {
    const char* name;
    DesktopKind kind;
    int dock_h;  // the test's own bottom dock, 0: none
    bool framed;
  } rows[] = {
      {"openbox and tint2: the title bar above the screen", OPENBOX_BOTTOM_PANEL, 0, true},
      {"xfwm4, compositor off, and xfce4-panel: no frame", XFWM_BOTTOM_PANEL, 0, false},
      // mutter keeps every window's top in the free area where it can: with
      // a panel deeper than 30 rows even the bare window cannot go low enough.
      {"mutter and a 28-row dock: no frame", MUTTER_DOCK, 28, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    PrivateX server;
    ASSERT_TRUE(start_private_x(server, 1920, 1080));
    Display* own = XOpenDisplay(server.name.c_str());
    ASSERT_NE(own, nullptr);
    if (row.dock_h) open_dock(own, 0, 1080 - row.dock_h, 1920, row.dock_h);
    Desktop desktop;
    ASSERT_TRUE(start_desktop(desktop, server.name, row.kind))
        << "the panel never reserved its strip";
    GameRun run;
    const Window game = start_tall_window(run, server.name);
    ASSERT_NE(game, 0u) << run.output;

    // The size stays the one chosen, and the HUD strip, all of its width, is in the free area.
    const std::vector<long> area = work_area(run.x);
    ASSERT_EQ(area.size(), 4u);
    const WindowGeometry at = window_geometry(run, game);
    EXPECT_EQ(at.w, 1680);
    EXPECT_EQ(at.h, 1050);
    EXPECT_EQ(at.framed, row.framed);
    EXPECT_TRUE(hud_strip_within(at, static_cast<int>(area[0]), static_cast<int>(area[1]),
                                 static_cast<int>(area[0] + area[2]),
                                 static_cast<int>(area[1] + area[3])));
    click_save_on_screen(run, at);
    close_window(run, game);
    EXPECT_EQ(wait_exit(run), 0) << run.output;
    XCloseDisplay(own);
  }
}

TEST(Desktop, WhatOtherClientsWriteOnTheRootNeitherCrashesTheGameNorPutsItsHudOffTheScreen) {
  // openbox with a 48-row dock along the bottom of a 1920 x 1080 screen, or
  // none on a shorter screen; then a client writes nonsense on the root.
  const struct {
    const char* name;
    int screen_h;
    bool dock;
    const char* property;     // written after the window manager's own
    std::vector<long> value;  // empty: the property deleted
  } rows[] = {
      {"a current desktop of 0xFFFFFFFF", 1080, true, "_NET_CURRENT_DESKTOP", {0xFFFFFFFFL}},
      {"a current desktop past the last one", 1080, true, "_NET_CURRENT_DESKTOP", {4096}},
      {"a free area reaching far past the screen",
       1080,
       true,
       "_NET_WORKAREA",
       {0, -200, 1920, 5000, 0, -200, 1920, 5000, 0, -200, 1920, 5000, 0, -200, 1920, 5000}},
      {"no free area at all (a Wayland desktop), a short screen", 1060, false, "_NET_WORKAREA", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    PrivateX server;
    ASSERT_TRUE(start_private_x(server, 1920, row.screen_h));
    Display* own = XOpenDisplay(server.name.c_str());
    ASSERT_NE(own, nullptr);
    if (row.dock) open_dock(own, 0, row.screen_h - 48, 1920, 48);
    Desktop desktop;
    ASSERT_TRUE(start_desktop(desktop, server.name, row.dock ? OPENBOX_DOCKS : OPENBOX_ALONE));
    if (row.value.empty()) {
      XDeleteProperty(own, DefaultRootWindow(own), XInternAtom(own, row.property, False));
      XSync(own, False);
    } else {
      set_root_cardinals(own, row.property, row.value);
    }
    GameRun run;
    const Window game = start_tall_window(run, server.name);
    ASSERT_NE(game, 0u) << run.output;
    const WindowGeometry at = window_geometry(run, game);
    EXPECT_EQ(at.w, 1680);
    EXPECT_EQ(at.h, 1050);
    EXPECT_TRUE(hud_strip_within(at, 0, 0, 1920, row.screen_h - (row.dock ? 48 : 0)));
    click_save_on_screen(run, at);
    close_window(run, game);
    EXPECT_EQ(wait_exit(run), 0) << run.output;
    XCloseDisplay(own);
  }
}

TEST(Desktop, OnTwoMonitorsTheWindowKeepsClearOfItsOwnMonitorsPanelOnly) {
  // 1920 x 1080 on the left, 1280 x 1024 on the right, a 48-row panel along
  // the bottom of each. The desktop's one free area leaves out the right
  // panel's deeper rows everywhere; the left monitor's own room ends at 1032.
  PrivateX server;
  ASSERT_TRUE(start_private_x(server, 3200, 1080));
  Display* own = XOpenDisplay(server.name.c_str());  // also keeps the server from resetting
  ASSERT_NE(own, nullptr);
  const struct {
    const char* name;
    int x, y, w, h, mm_w, mm_h;
    bool on_the_output;  // the one output's monitor is replaced by the first
  } monitors[] = {{"LEFT", 0, 0, 1920, 1080, 508, 286, true},
                  {"RIGHT", 1920, 0, 1280, 1024, 338, 270, false}};
  XRRScreenResources* resources = XRRGetScreenResources(own, DefaultRootWindow(own));
  ASSERT_TRUE(resources && resources->noutput >= 1);
  for (const auto& m : monitors) {
    XRRMonitorInfo* info = XRRAllocateMonitor(own, m.on_the_output ? 1 : 0);
    info->name = XInternAtom(own, m.name, False);
    info->x = m.x, info->y = m.y, info->width = m.w, info->height = m.h;
    info->mwidth = m.mm_w, info->mheight = m.mm_h;
    if (m.on_the_output) info->outputs[0] = resources->outputs[0];
    XRRSetMonitor(own, DefaultRootWindow(own), info);
    XRRFreeMonitors(info);
  }
  XRRFreeScreenResources(resources);
  XSync(own, False);
  int count = 0;
  XRRFreeMonitors(XRRGetMonitors(own, DefaultRootWindow(own), True, &count));
  ASSERT_EQ(count, 2) << "the server took both monitors";
  open_dock(own, 0, 1080 - 48, 1920, 48);
  open_dock(own, 1920, 1024 - 48, 1280, 48);
  XWarpPointer(own, None, DefaultRootWindow(own), 0, 0, 0, 0, 200, 200);  // on the left
  XSync(own, False);
  Desktop desktop;
  ASSERT_TRUE(start_desktop(desktop, server.name, OPENBOX_DOCKS));
  ASSERT_EQ(root_cardinal(own, "_NET_CURRENT_DESKTOP"), 0);

  GameRun run;
  const Window game = start_tall_window(run, server.name);
  ASSERT_NE(game, 0u) << run.output;
  const WindowGeometry at = window_geometry(run, game);
  EXPECT_EQ(at.w, 1680);
  EXPECT_EQ(at.h, 1050);
  ASSERT_LT(at.x, 1920 - 840) << "the window opened on the left monitor";
  EXPECT_TRUE(hud_strip_within(at, 0, 0, 1920, 1032));
  EXPECT_EQ(at.y + 1050, 1032) << "its bottom at its own panel, not higher";
  click_save_on_screen(run, at);
  close_window(run, game);
  EXPECT_EQ(wait_exit(run), 0) << run.output;
  XCloseDisplay(own);
}

TEST(Desktop, TheMenuRepaintsAfterAWindowCoveredIt) {
  GameRun run;
  ASSERT_TRUE(start_game(run));
  const Window menu = wait_for_window(run, 640, 240);
  ASSERT_NE(menu, 0u) << run.output;
  // The pointer stays off the menu and the cover, so no mouse event (entering
  // or leaving the menu) makes it draw again.
  const WindowGeometry at = window_geometry(run, menu);
  XTestFakeMotionEvent(run.x, -1, at.x + at.w + 100, at.y + at.h + 100, CurrentTime);
  XSync(run.x, False);
  const auto buttons_drawn = [](const Image& s) {
    return grey_pixels(s, 0, 0, 640, 240) > 6 * 2500 && dark_pixels(s, 217, 173, 76, 16) > 20;
  };
  ASSERT_GT(grey_pixels(wait_for_picture(run, menu, buttons_drawn), 0, 0, 640, 240), 6 * 2500)
      << "six buttons at first";

  const Window cover = open_own_window(run.x, at.x, at.y, at.w, at.h);
  ASSERT_EQ(grey_pixels(wait_for_picture(run, menu,
                                         [](const Image& s) {
                                           return grey_pixels(s, 0, 0, 640, 240) == 0;
                                         }),
                        0, 0, 640, 240),
            0)
      << "the cover hides the menu";
  XDestroyWindow(run.x, cover);
  XSync(run.x, False);

  const Image shot = wait_for_picture(run, menu, buttons_drawn);
  EXPECT_GT(grey_pixels(shot, 0, 0, 640, 240), 6 * 2500) << "the buttons are back";
  EXPECT_GT(dark_pixels(shot, 217, 173, 76, 16), 20) << "New World's label is back";
}

TEST(Desktop, KeysLetGoInAnotherWindowStopTheFigure) {
  GameRun run;
  ASSERT_TRUE(start_game(run));
  const Window game = start_new_world(run, 1440, 900);
  ASSERT_NE(game, 0u) << run.output;
  // Landed; the view stays at the world's left edge for a while.
  const int start_x = figure_x(wait_for_landing(run, game));
  ASSERT_GE(start_x, 0);

  send_key(run, game, XK_Right, true);
  pump(run, 0.7);
  // The player switches to another window and lets go of Right there.
  const Window other = open_own_window(run.x, 1500, 100, 200, 200);
  XSetInputFocus(run.x, other, RevertToPointerRoot, CurrentTime);
  XSync(run.x, False);
  pump(run, 0.3);
  XTestFakeKeyEvent(run.x, XKeysymToKeycode(run.x, XK_Right), False, CurrentTime);
  XSync(run.x, False);
  const int stopped_x = wait_for_figure_at_rest(run, game);
  ASSERT_GT(stopped_x, start_x + 20) << "Right walked the figure before the switch";
  pump(run, 1.0);
  EXPECT_EQ(figure_x(grab(run, game)), stopped_x) << "the figure stands still";

  // Back in the game window, Right walks again. The focus comes back a moment
  // before the key, as a player's hand does.
  XSetInputFocus(run.x, game, RevertToPointerRoot, CurrentTime);
  XSync(run.x, False);
  pump(run, 0.3);
  send_key(run, game, XK_Right, true);
  pump(run, 0.5);
  send_key(run, game, XK_Right, false);
  EXPECT_GT(figure_x(wait_for_picture(
                run, game, [&](const Image& s) { return figure_x(s) > stopped_x + 20; })),
            stopped_x + 20);
  XDestroyWindow(run.x, other);
  close_window(run, game);
  EXPECT_EQ(wait_exit(run), 0) << run.output;
}
