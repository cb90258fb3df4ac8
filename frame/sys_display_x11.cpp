// The game on an X server: ending it when its display goes away, and moving
// its window into the desktop's free area. Xlib's default handlers call exit()
// from whatever thread noticed, mostly the library's X event thread; these end
// the process themselves instead.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <allegro5/allegro_x.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "frame/sys_display.h"
#include "frame/window_place.h"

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

int end_on_io_error(Display*) { end_game_for_lost_display(); }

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
  if (leaving.load()) return 0;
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

// Up to `count` 32-bit values of a CARDINAL property, as longs (Xlib's way).
std::vector<long> read_cardinals(Display* x, Window window, const char* name, long count) {
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  std::vector<long> values;
  const Atom property = XInternAtom(x, name, False);
  if (XGetWindowProperty(x, window, property, 0, count, False, XA_CARDINAL, &type, &format, &items,
                         &after, &data) == Success &&
      data && format == 32)
    values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + items);
  if (data) XFree(data);
  return values;
}

// The free area of the current desktop, as the window manager publishes it.
bool read_work_area(Display* x, DesktopRect& work) {
  const Window root = DefaultRootWindow(x);
  const std::vector<long> current = read_cardinals(x, root, "_NET_CURRENT_DESKTOP", 1);
  const long desktop = current.empty() ? 0 : current[0];
  const std::vector<long> areas = read_cardinals(x, root, "_NET_WORKAREA", 4 * (desktop + 1));
  if (areas.size() < static_cast<size_t>(4 * (desktop + 1))) return false;
  const long* area = &areas[static_cast<size_t>(4 * desktop)];
  work = {static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
          static_cast<int>(area[3])};
  return work.w > 0 && work.h > 0;
}

// The frame the window manager drew around the window, once it says so.
bool read_frame_extents(Display* x, Window window, FrameExtents& frame) {
  const std::vector<long> sides = read_cardinals(x, window, "_NET_FRAME_EXTENTS", 4);
  if (sides.size() < 4) return false;
  frame = {static_cast<int>(sides[0]), static_cast<int>(sides[1]), static_cast<int>(sides[2]),
           static_cast<int>(sides[3])};
  return true;
}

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

}  // namespace

void fit_window_to_free_area(ALLEGRO_DISPLAY* display) {
  Display* x = XOpenDisplay(nullptr);
  if (!x) return;
  const Window window = al_get_x_window_id(display);
  DesktopRect work{};
  FrameExtents frame{};
  // The window manager frames a new window a moment after it appears.
  bool framed = read_frame_extents(x, window, frame);
  for (int i = 0; i < 40 && !framed && read_work_area(x, work); ++i) {
    sleep_ms(25);
    framed = read_frame_extents(x, window, frame);
  }
  if (framed && read_work_area(x, work)) {
    const InnerPlace now = inner_place(x, window);
    const InnerPlace target = place_in_work_area(now, al_get_display_width(display),
                                                 al_get_display_height(display), frame, work);
    if (target.x != now.x || target.y != now.y) {
      request_move(x, window, target, frame);
      if (!wait_until_at(x, window, target)) {
        request_move_as_pager(x, window, target);
        wait_until_at(x, window, target);
      }
    }
  }
  XCloseDisplay(x);
}
