/* Makes the program it is preloaded into, and every process it starts, see
 * BRIMDELL_CPUS processors. The browser's software WebGL starts one worker
 * thread per processor it sees: pinned with taskset to two cores of a larger
 * machine, it would still start one for each core there, and the figures
 * would not be those of a two-core machine.
 * Usage: LD_PRELOAD=libcpu_count.so BRIMDELL_CPUS=N taskset -c CPUS PROGRAM */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/sysinfo.h>
#include <unistd.h>

static int cpus(void) {
  const char* text = getenv("BRIMDELL_CPUS");
  int n = text ? atoi(text) : 0;
  return n > 0 ? n : 1;
}

long sysconf(int name) {
  static long (*real)(int);
  if (name == _SC_NPROCESSORS_ONLN || name == _SC_NPROCESSORS_CONF) return cpus();
  if (!real) real = (long (*)(int))dlsym(RTLD_NEXT, "sysconf");
  return real(name);
}

int get_nprocs(void) { return cpus(); }

int get_nprocs_conf(void) { return cpus(); }
