// Preloaded into the game (LD_PRELOAD) by tests to set the wall clock back or
// forward while it runs, as a time server or the player does: the whole number
// of seconds written to the file BRIMDELL_CLOCK_FILE is added to every reading
// of CLOCK_REALTIME from then on. The file is read again at most every 50 ms of
// the steady clock; once a new offset is in use, it is written to the file's
// name with ".seen" added. The steady clock is never changed.
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

using ClockCall = int (*)(clockid_t, timespec*);

ClockCall real_clock() {
  static const auto real = reinterpret_cast<ClockCall>(dlsym(RTLD_NEXT, "clock_gettime"));
  return real;
}

std::atomic<long> offset_s{0};
std::atomic<long long> next_look_ns{0};
std::atomic_flag looking = ATOMIC_FLAG_INIT;

long long steady_ns() {
  timespec now{};
  real_clock()(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// Reads the file's offset and, when it is new, takes it and says so.
void look_at_file(const char* path) {
  FILE* file = fopen(path, "r");
  if (!file) return;
  long value = 0;
  const bool read = fscanf(file, "%ld", &value) == 1;
  fclose(file);
  if (!read || value == offset_s.load()) return;
  offset_s.store(value);
  FILE* seen = fopen((std::string(path) + ".seen").c_str(), "w");
  if (!seen) return;
  fprintf(seen, "%ld\n", value);
  fclose(seen);
}

// One thread at a time looks, at most every 50 ms.
void maybe_look() {
  static const char* path = getenv("BRIMDELL_CLOCK_FILE");
  if (!path) return;
  const long long now = steady_ns();
  if (now < next_look_ns.load() || looking.test_and_set()) return;
  next_look_ns.store(now + 50000000LL);
  look_at_file(path);
  looking.clear();
}

}  // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* time) {
  const int result = real_clock()(clock, time);
  if (result != 0 || clock != CLOCK_REALTIME) return result;
  maybe_look();
  time->tv_sec += offset_s.load();
  return 0;
}
