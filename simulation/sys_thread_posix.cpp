// Thread names on Linux.
#include <pthread.h>

#include "simulation/sys_thread.h"

void name_worker_thread(const char* name) { pthread_setname_np(pthread_self(), name); }
