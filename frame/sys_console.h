// The console the game starts from is its log: every line must reach it (or
// the pipe it is redirected to) as soon as it is printed.
#pragma once

// Sets stdout so that each line is out of the process once printed. Call
// once, first thing in main, before anything is printed. Main thread.
void keep_console_current();
