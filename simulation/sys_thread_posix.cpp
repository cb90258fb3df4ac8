// Thread names and priorities on Linux.
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include "simulation/sys_thread.h"

void name_worker_thread(const char* name) { pthread_setname_np(pthread_self(), name); }

void lower_thread_priority() {
  // On Linux a nice value belongs to the thread whose id is given.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
}
