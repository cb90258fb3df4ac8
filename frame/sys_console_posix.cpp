// On Linux line buffering does what the log needs, even when stdout is a pipe.
#include <cstdio>

#include "frame/sys_console.h"

void keep_console_current() { setvbuf(stdout, nullptr, _IOLBF, 0); }
