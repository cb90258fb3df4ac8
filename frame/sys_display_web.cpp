// In the browser the display is the page's canvas: there is no connection to
// a window system that could drop, no one else can destroy the canvas, and
// the page, not a window manager, places it. So nothing is installed, the
// hook is never called, and the window needs no fitting.
#include "frame/sys_display.h"

void install_display_lost_handler() {}

void set_display_lost_hook(void (*)()) {}

void let_display_go() {}

void watch_game_window(ALLEGRO_DISPLAY*) {}

void forget_game_window(ALLEGRO_DISPLAY*) {}

void fit_window_to_free_area(ALLEGRO_DISPLAY*) {}
