// Thread names in the browser: Emscripten keeps them for the browser's tools.
#include <emscripten/threading.h>
#include <pthread.h>

#include "simulation/sys_thread.h"

void name_worker_thread(const char* name) { emscripten_set_thread_name(pthread_self(), name); }
