// The Windows C runtime treats _IOLBF as full buffering, so a line would wait
// in the buffer until it filled. Unbuffered, each printf reaches the console
// or pipe at once; the game prints a few lines a minute, so the cost is nil.
#include <cstdio>

#include "frame/sys_console.h"

void keep_console_current() { setvbuf(stdout, nullptr, _IONBF, 0); }
