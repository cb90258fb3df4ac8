// The window system's edge: what the game does when its X server goes away.
// The one file that includes X11 headers; the rest of the game sees only this.
#pragma once

// Makes a lost connection to the display end the game cleanly: one line on
// the console, then the optional hook, then exit status 1 without running
// exit handlers (the library's own would deadlock against the other threads).
// Writes to a server that has gone fail instead of raising SIGPIPE. Call once,
// right after al_init. Main thread.
void install_display_lost_handler();

// Sets the function the handler calls after its line and before ending the
// process, for example to let a save that is being written finish within a
// bounded wait; nullptr for none. The hook runs on whichever thread found the
// display gone (often the library's X event thread): it must not touch
// Allegro, and must return. Any thread.
void set_display_lost_hook(void (*hook)());
