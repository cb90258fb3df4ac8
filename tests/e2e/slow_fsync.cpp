// Preloaded into the game (LD_PRELOAD) by tests and benchmarks to stand in for
// a slow disk: every fsync and fdatasync first waits BRIMDELL_FSYNC_DELAY_MS
// milliseconds, then does the real work.
#include <dlfcn.h>

#include <cstdlib>
#include <ctime>

namespace {

using SyncCall = int (*)(int);

void wait_like_a_slow_disk() {
  const char* value = getenv("BRIMDELL_FSYNC_DELAY_MS");
  const long ms = value ? atol(value) : 0;
  timespec left = {ms / 1000, (ms % 1000) * 1000000L};
  while (ms > 0 && nanosleep(&left, &left) != 0) {
  }
}

SyncCall real_call(const char* name) { return reinterpret_cast<SyncCall>(dlsym(RTLD_NEXT, name)); }

}  // namespace

extern "C" int fsync(int fd) {
  static const SyncCall real = real_call("fsync");
  wait_like_a_slow_disk();
  return real(fd);
}

extern "C" int fdatasync(int fd) {
  static const SyncCall real = real_call("fdatasync");
  wait_like_a_slow_disk();
  return real(fd);
}
