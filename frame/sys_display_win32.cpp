// On Windows the window system is part of the system itself: there is no
// server connection that can drop while the game runs, and a session that
// ends (log-off, shutdown) closes the game's window, which the event loop
// already handles as a quit. So nothing is installed, and with no loss to
// report the hook is never called. The window is still kept clear of the
// taskbar of its own monitor by the same rule as on X.
#include <allegro5/allegro.h>
#include <allegro5/allegro_windows.h>
#include <windows.h>

#include "frame/sys_display.h"
#include "frame/window_place.h"

void install_display_lost_handler() {}

void set_display_lost_hook(void (*)()) {}

void let_display_go() {}

void watch_game_window(ALLEGRO_DISPLAY*) {}

void forget_game_window(ALLEGRO_DISPLAY*) {}

void fit_window_to_free_area(ALLEGRO_DISPLAY* display) {
  HWND window = al_get_win_window_handle(display);
  if (!window) return;
  // The free area of the monitor holding the window, not the primary one's.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) return;
  RECT outer, inner;
  if (!GetWindowRect(window, &outer) || !GetClientRect(window, &inner)) return;
  POINT corner = {0, 0};  // the inner area's top-left corner on the desktop
  if (!ClientToScreen(window, &corner)) return;
  const FrameExtents frame = {static_cast<int>(corner.x - outer.left),
                              static_cast<int>(outer.right - corner.x - inner.right),
                              static_cast<int>(corner.y - outer.top),
                              static_cast<int>(outer.bottom - corner.y - inner.bottom)};
  const RECT& work = monitor.rcWork;
  const DesktopRect area = {static_cast<int>(work.left), static_cast<int>(work.top),
                            static_cast<int>(work.right - work.left),
                            static_cast<int>(work.bottom - work.top)};
  const InnerPlace now = {static_cast<int>(corner.x), static_cast<int>(corner.y)};
  const InnerPlace to = place_in_work_area(now, inner.right, inner.bottom, frame, area);
  if (to.x == now.x && to.y == now.y) return;
  SetWindowPos(window, nullptr, to.x - frame.left, to.y - frame.top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
