// On Windows the window system is part of the system itself: there is no
// server connection that can drop while the game runs, and a session that
// ends (log-off, shutdown) closes the game's window, which the event loop
// already handles as a quit. So nothing is installed, and with no loss to
// report the hook is never called.
#include "frame/sys_display.h"

void install_display_lost_handler() {}

void set_display_lost_hook(void (*)()) {}
