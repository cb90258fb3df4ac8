// Ending the game when its X server goes away. Xlib's default handler calls
// exit() from whatever thread noticed, mostly the library's X event thread;
// this one ends the process itself instead.
#include "frame/sys_display.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace {

constexpr char DISPLAY_LOST_LINE[] = "Lost the connection to the display; quitting\n";

std::atomic<void (*)()> display_lost_hook{nullptr};  // written by any thread, read by the handler
std::atomic_flag ending = ATOMIC_FLAG_INIT;          // set by the first thread to find the loss

// Runs on the thread whose X call failed and never returns to Xlib, which
// would call exit(). Several threads can find the loss at once; the first
// ends the game and the others wait for it.
int end_on_display_lost(Display*) {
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

}  // namespace

void install_display_lost_handler() {
  // A server that has gone closes its socket; writing to it must fail with
  // EPIPE (which Xlib reports to the handler), not kill the game by signal.
  signal(SIGPIPE, SIG_IGN);
  XSetIOErrorHandler(end_on_display_lost);
}

void set_display_lost_hook(void (*hook)()) { display_lost_hook.store(hook); }
