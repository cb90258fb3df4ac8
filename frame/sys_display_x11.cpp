// The game on an X server: ending it when its display goes away, and moving
// its window into the desktop's free area. Xlib's default handlers call exit()
// from whatever thread noticed, mostly the library's X event thread; these end
// the process themselves instead.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <allegro5/allegro_x.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "frame/sys_display.h"
#include "frame/window_place.h"
#include "presentation/hud.h"

namespace {

constexpr char DISPLAY_LOST_LINE[] = "Lost the connection to the display; quitting\n";

std::atomic<void (*)()> display_lost_hook{nullptr};  // written by any thread, read by the handlers
std::atomic_flag ending = ATOMIC_FLAG_INIT;          // set by the first thread to find the loss

// The game's own windows: the menu's, then the game's. Written by the main
// thread, read by the handlers on any thread; 0 is an empty slot.
std::atomic<unsigned long> game_windows[2] = {0, 0};

// Set once the game ends by its own choice: the library's exit handlers then
// destroy the windows, which is no lost display, and what they ask of the
// server no longer matters.
std::atomic<bool> leaving{false};

// The connection that places the window, while it does: what it reads from
// other clients' windows (a panel that goes away meanwhile) may be refused,
// which is nothing to tell the player.
std::atomic<Display*> placer{nullptr};

// Set once the game has shut down and said goodbye: a display that goes away
// then (the session ending right after the game) is no failure.
std::atomic<bool> finished{false};

// A connection of our own that hears when a game window is destroyed, and the
// thread that listens on it. Opened by the main thread on the first watch.
Display* watcher = nullptr;

// Runs on the thread that found the display gone and never returns to Xlib,
// which would call exit(). Several threads can find the loss at once; the
// first ends the game and the others wait for it.
[[noreturn]] void end_game_for_lost_display() {
  if (ending.test_and_set()) {
    for (;;) pause();
  }
  // Straight to the console: no stdio lock another thread may hold, nothing
  // left in a buffer when the process ends.
  const ssize_t ignored = write(STDOUT_FILENO, DISPLAY_LOST_LINE, sizeof DISPLAY_LOST_LINE - 1);
  (void)ignored;
  if (void (*hook)() = display_lost_hook.load()) hook();
  _exit(1);
}

int end_on_io_error(Display*) {
  if (finished.load()) _exit(0);  // everything is said and written already
  end_game_for_lost_display();
}

bool is_game_window(unsigned long id) {
  if (id == 0) return false;
  for (const std::atomic<unsigned long>& slot : game_windows)
    if (slot.load() == id) return true;
  return false;
}

// A protocol error the game has not seen before: one line for it. The same
// error again (a request repeated every frame) says nothing more.
void report_once(Display* x, const XErrorEvent& error) {
  static std::mutex guard;  // handlers of two connections can run at once
  static std::vector<std::tuple<int, int, int>> seen;
  const std::tuple<int, int, int> key{error.error_code, error.request_code, error.minor_code};
  {
    const std::lock_guard<std::mutex> lock(guard);
    for (const auto& old : seen)
      if (old == key) return;
    seen.push_back(key);
  }
  char text[160] = "";
  XGetErrorText(x, error.error_code, text, sizeof text);
  char line[256];
  const int n = snprintf(line, sizeof line, "The display refused a request (%s, request %d.%d)\n",
                         text, error.request_code, error.minor_code);
  if (n <= 0) return;
  const size_t length = std::min(static_cast<size_t>(n), sizeof line - 1);  // a long text is cut
  const ssize_t ignored = write(STDOUT_FILENO, line, length);
  (void)ignored;
}

// A window or drawable of the game that no longer exists is the display gone
// for the game; anything else is reported and play goes on.
int on_protocol_error(Display* x, XErrorEvent* error) {
  if (leaving.load() || x == placer.load()) return 0;
  const bool gone = error->error_code == BadWindow || error->error_code == BadDrawable;
  if (gone && is_game_window(error->resourceid)) end_game_for_lost_display();
  report_once(x, *error);
  return 0;
}

// The watcher's thread: waits for a game window's destruction. A server that
// goes away ends the wait through the I/O error handler.
void watch_for_destruction() {
  XEvent event;
  for (;;) {
    XNextEvent(watcher, &event);
    if (event.type == DestroyNotify && is_game_window(event.xdestroywindow.window))
      end_game_for_lost_display();
  }
}

// Runs at exit, before the library's own exit handler closes the displays.
void stop_watching_at_exit() {
  leaving.store(true);
  for (std::atomic<unsigned long>& slot : game_windows) slot.store(0);
}

}  // namespace

void install_display_lost_handler() {
  // The watcher's connection is used from two threads.
  XInitThreads();
  // A server that has gone closes its socket; writing to it must fail with
  // EPIPE (which Xlib reports to the handler), not kill the game by signal.
  signal(SIGPIPE, SIG_IGN);
  XSetIOErrorHandler(end_on_io_error);
  XSetErrorHandler(on_protocol_error);
  // Registered after al_init's own, so it runs before it.
  atexit(stop_watching_at_exit);
}

void let_display_go() {
  fflush(stdout);
  finished.store(true);
  leaving.store(true);
}

void set_display_lost_hook(void (*hook)()) { display_lost_hook.store(hook); }

void watch_game_window(ALLEGRO_DISPLAY* display) {
  const Window window = al_get_x_window_id(display);
  for (std::atomic<unsigned long>& slot : game_windows) {
    unsigned long empty = 0;
    if (slot.compare_exchange_strong(empty, window)) break;
  }
  if (!watcher) {
    watcher = XOpenDisplay(nullptr);
    if (!watcher) return;  // the protocol errors still tell
    std::thread(watch_for_destruction).detach();
  }
  XSelectInput(watcher, window, StructureNotifyMask);
  XFlush(watcher);
}

void forget_game_window(ALLEGRO_DISPLAY* display) {
  const Window window = al_get_x_window_id(display);
  for (std::atomic<unsigned long>& slot : game_windows) {
    unsigned long mine = window;
    slot.compare_exchange_strong(mine, 0);
  }
}

// ---- The window's place in the desktop's free area ----

namespace {

// Up to `count` 32-bit values of a property of the given type, as longs (Xlib's way).
std::vector<long> read_longs(Display* x, Window window, const char* name, Atom kind, long count) {
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  std::vector<long> values;
  const Atom property = XInternAtom(x, name, False);
  if (XGetWindowProperty(x, window, property, 0, count, False, kind, &type, &format, &items, &after,
                         &data) == Success &&
      data && format == 32 && type == kind)
    values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + items);
  if (data) XFree(data);
  return values;
}

// A value another client wrote, kept within what pixel arithmetic can take.
int pixels(long value) { return static_cast<int>(std::clamp(value, -(1L << 20), 1L << 20)); }

DesktopRect rect_at(const std::vector<long>& values, size_t first) {
  return {pixels(values[first]), pixels(values[first + 1]), pixels(values[first + 2]),
          pixels(values[first + 3])};
}

// The monitors the X server knows, the primary first; none without RandR.
std::vector<DesktopRect> read_monitors(Display* x) {
  std::vector<DesktopRect> monitors;
  int event_base, error_base, major = 0, minor = 0;
  if (!XRRQueryExtension(x, &event_base, &error_base) || !XRRQueryVersion(x, &major, &minor) ||
      (major == 1 && minor < 5))
    return monitors;
  int count = 0;
  XRRMonitorInfo* found = XRRGetMonitors(x, DefaultRootWindow(x), True, &count);
  for (int i = 0; found && i < count; ++i) {
    const DesktopRect m = {found[i].x, found[i].y, found[i].width, found[i].height};
    if (found[i].primary)
      monitors.insert(monitors.begin(), m);
    else
      monitors.push_back(m);
  }
  if (found) XRRFreeMonitors(found);
  return monitors;
}

// What every panel on the desktop reserves along the screen's edges.
std::vector<PanelStrut> read_struts(Display* x, DesktopRect screen) {
  std::vector<PanelStrut> struts;
  const Window root = DefaultRootWindow(x);
  for (const long client : read_longs(x, root, "_NET_CLIENT_LIST", XA_WINDOW, 4096)) {
    const Window window = static_cast<Window>(client);
    std::vector<long> v = read_longs(x, window, "_NET_WM_STRUT_PARTIAL", XA_CARDINAL, 12);
    if (v.size() < 12) {
      v = read_longs(x, window, "_NET_WM_STRUT", XA_CARDINAL, 4);
      if (v.size() < 4) continue;
      const long tall = screen.h - 1, wide = screen.w - 1;  // the whole of each edge
      v.insert(v.end(), {0, tall, 0, tall, 0, wide, 0, wide});
    }
    PanelStrut s{};
    int* fields[] = {&s.left,          &s.right,          &s.top,
                     &s.bottom,        &s.left_start_y,   &s.left_end_y,
                     &s.right_start_y, &s.right_end_y,    &s.top_start_x,
                     &s.top_end_x,     &s.bottom_start_x, &s.bottom_end_x};
    for (size_t i = 0; i < 12; ++i) *fields[i] = pixels(v[i]);
    struts.push_back(s);
  }
  return struts;
}

// Everything the desktop says about its room. The current desktop names which
// of the published areas count; one that is not among the desktops there are
// (any client may write it) leaves them all out, and the panels still count.
DesktopFacts read_desktop(Display* x) {
  const Window root = DefaultRootWindow(x);
  DesktopFacts facts;
  facts.screen = {0, 0, DisplayWidth(x, DefaultScreen(x)), DisplayHeight(x, DefaultScreen(x))};
  facts.monitors = read_monitors(x);
  facts.struts = read_struts(x, facts.screen);
  constexpr long MOST_DESKTOPS = 1024;
  const std::vector<long> current = read_longs(x, root, "_NET_CURRENT_DESKTOP", XA_CARDINAL, 1);
  const std::vector<long> number = read_longs(x, root, "_NET_NUMBER_OF_DESKTOPS", XA_CARDINAL, 1);
  const long desktop = current.empty() ? 0 : current[0];
  const long desktops = number.empty() ? MOST_DESKTOPS : std::min(number[0], MOST_DESKTOPS);
  if (desktop < 0 || desktop >= desktops) return facts;
  const std::vector<long> areas =
      read_longs(x, root, "_NET_WORKAREA", XA_CARDINAL, 4 * (desktop + 1));
  if (areas.size() >= static_cast<size_t>(4 * (desktop + 1))) {
    facts.has_work_area = true;
    facts.work_area = rect_at(areas, static_cast<size_t>(4 * desktop));
  }
  const std::string per_monitor = "_GTK_WORKAREAS_D" + std::to_string(desktop);
  const std::vector<long> monitor_areas =
      read_longs(x, root, per_monitor.c_str(), XA_CARDINAL, 4 * 64);
  for (size_t i = 0; i + 4 <= monitor_areas.size(); i += 4)
    facts.monitor_areas.push_back(rect_at(monitor_areas, i));
  return facts;
}

// A window manager is running when some client redirects the root's children.
bool window_manager_runs(Display* x) {
  XWindowAttributes root{};
  return XGetWindowAttributes(x, DefaultRootWindow(x), &root) &&
         (root.all_event_masks & SubstructureRedirectMask);
}

// The frame the window manager drew around the window, once it says so.
bool read_frame_extents(Display* x, Window window, FrameExtents& frame) {
  const std::vector<long> sides = read_longs(x, window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
  if (sides.size() < 4) return false;
  frame = {pixels(sides[0]), pixels(sides[1]), pixels(sides[2]), pixels(sides[3])};
  return true;
}

bool no_frame(FrameExtents f) { return f.left == 0 && f.right == 0 && f.top == 0 && f.bottom == 0; }

InnerPlace inner_place(Display* x, Window window) {
  int root_x = 0, root_y = 0;
  Window child;
  XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &root_x, &root_y, &child);
  return {root_x, root_y};
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Waits until the inner area is at `target`, or has stopped moving elsewhere.
bool wait_until_at(Display* x, Window window, InnerPlace target) {
  InnerPlace last = inner_place(x, window);
  for (int i = 0, still = 0; i < 40 && still < 5; ++i) {
    sleep_ms(25);
    const InnerPlace now = inner_place(x, window);
    if (now.x == target.x && now.y == target.y) return true;
    still = now.x == last.x && now.y == last.y ? still + 1 : 0;
    last = now;
  }
  return false;
}

// Asks as the window's own client: a window manager places the window's
// reference point (its frame's corner, or the inner area itself for static
// gravity) where the request says.
void request_move(Display* x, Window window, InnerPlace target, FrameExtents frame) {
  XSizeHints hints{};
  long supplied = 0;
  const bool static_gravity = XGetWMNormalHints(x, window, &hints, &supplied) &&
                              (hints.flags & PWinGravity) && hints.win_gravity == StaticGravity;
  if (static_gravity)
    XMoveWindow(x, window, target.x, target.y);
  else
    XMoveWindow(x, window, target.x - frame.left, target.y - frame.top);
  XFlush(x);
}

// Asks as a pager does (_NET_MOVERESIZE_WINDOW from a tool acting for the
// player), which some window managers take without keeping the title bar on
// the screen; static gravity: the numbers are the inner area's corner.
void request_move_as_pager(Display* x, Window window, InnerPlace target) {
  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = window;
  message.xclient.message_type = XInternAtom(x, "_NET_MOVERESIZE_WINDOW", False);
  message.xclient.format = 32;
  message.xclient.data.l[0] = StaticGravity | 1 << 8 | 1 << 9 | 2 << 12;  // x and y, from a pager
  message.xclient.data.l[1] = target.x;
  message.xclient.data.l[2] = target.y;
  XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &message);
  XFlush(x);
}

// Moves the window's inner area to `target`, first as its own client, then as
// a pager. Where it ends up.
InnerPlace move_to(Display* x, Window window, InnerPlace target, FrameExtents frame) {
  request_move(x, window, target, frame);
  if (!wait_until_at(x, window, target)) {
    request_move_as_pager(x, window, target);
    wait_until_at(x, window, target);
  }
  return inner_place(x, window);
}

// Waits (about a second at most) for the window manager to say what frame it
// drew; `unframed`: until it says there is none.
bool wait_for_frame(Display* x, Window window, FrameExtents& frame, bool unframed) {
  for (int i = 0; i < 40; ++i) {
    if (read_frame_extents(x, window, frame) && no_frame(frame) == unframed) return true;
    sleep_ms(25);
  }
  return false;
}

}  // namespace

void fit_window_to_free_area(ALLEGRO_DISPLAY* display) {
  Display* x = XOpenDisplay(nullptr);
  if (!x) return;
  placer.store(x);
  const Window window = al_get_x_window_id(display);
  const int w = al_get_display_width(display), h = al_get_display_height(display);
  FrameExtents frame{};
  // Without a window manager nothing frames the window, and it stays where
  // it was made. With one, it frames a new window a moment after it appears.
  if (window_manager_runs(x) && wait_for_frame(x, window, frame, false)) {
    const InnerPlace now = inner_place(x, window);
    const DesktopRect outer = {now.x - frame.left, now.y - frame.top, w + frame.left + frame.right,
                               h + frame.top + frame.bottom};
    const DesktopRect work = free_area_for_window(read_desktop(x), outer);
    const InnerPlace target = place_in_work_area(now, w, h, frame, work);
    if (target.x != now.x || target.y != now.y) {
      const InnerPlace at = move_to(x, window, target, frame);
      // A window manager that keeps every title bar on the screen refused:
      // the window goes without its frame, which is what did not fit, and
      // then to where its HUD strip lies in the free area.
      if (!strip_inside(at, w, h, HUD_STRIP_H, work)) {
        al_set_display_flag(display, ALLEGRO_FRAMELESS, true);
        XSync(x, False);
        wait_for_frame(x, window, frame, true);
        const InnerPlace bare = inner_place(x, window);
        move_to(x, window, place_in_work_area(bare, w, h, {0, 0, 0, 0}, work), {0, 0, 0, 0});
      }
    }
  }
  XCloseDisplay(x);
  placer.store(nullptr);
}
