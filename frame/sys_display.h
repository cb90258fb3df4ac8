// The window system's edge: what the game does when its display goes away,
// and where its window sits on the desktop. The one module that talks to the
// window system itself; the rest of the game sees only this.
#pragma once

#include <allegro5/allegro.h>

// Makes any end of the display end the game cleanly: a lost connection, or
// the game's own window destroyed under it (a protocol error about it, or its
// destruction seen). One line on the console, then the optional hook, then
// exit status 1 without running exit handlers (the library's own would
// deadlock against the other threads). Any other protocol error is printed
// once and the game goes on. Writes to a server that has gone fail instead of
// raising SIGPIPE. Call once, right after al_init. Main thread.
void install_display_lost_handler();

// Sets the function the handler calls after its line and before ending the
// process, for example to let a save that is being written finish within a
// bounded wait; nullptr for none. The hook runs on whichever thread found the
// display gone (often the library's X event thread): it must not touch
// Allegro, and must return. Any thread.
void set_display_lost_hook(void (*hook)());

// Says the game has shut down and printed its last line (flushing the
// console): from now on a display that goes away ends the process quietly
// with status 0, as the game was ending anyway. Main thread.
void let_display_go();

// Counts the display's window among the game's own: from now on its
// destruction by anyone else ends the game as a lost display does. Main thread.
void watch_game_window(ALLEGRO_DISPLAY* display);

// Stops counting the display's window as the game's own; call before the game
// destroys it itself. Main thread.
void forget_game_window(ALLEGRO_DISPLAY* display);

// Moves a framed window whose frame does not fit the free area of its monitor
// (what the window manager leaves beside the panels there; the whole monitor
// when it says nothing usable) so that its HUD strip lies in that area; its
// size stays. Where the window manager refuses that move (it keeps every
// title bar on the screen), the window loses its frame and is moved again.
// Does nothing without a window manager. Waits a few seconds at most for the
// window manager. Main thread, with the display just made.
void fit_window_to_free_area(ALLEGRO_DISPLAY* display);
