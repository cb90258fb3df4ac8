// Naming threads: a call every system has in its own form.
// One source per system beside this header; the build picks it.
#pragma once

// Names the calling thread (at most 15 characters) so tools such as top and
// the CPU benchmark can tell the workers apart. Worker thread, at its start.
void name_worker_thread(const char* name);
