/* Time-stamps every buffer swap of the program it is preloaded into, so the
 * frames a running game delivers are counted from outside it: the game itself
 * has no counting code. One line per swap, seconds on the monotonic clock
 * taken as the swap returns, appended to the file named by
 * BRIMDELL_SWAP_STAMPS.
 * Usage: LD_PRELOAD=libswap_stamps.so BRIMDELL_SWAP_STAMPS=FILE PROGRAM */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* glXSwapBuffers(Display*, GLXDrawable), spelled without the GLX header. */
typedef void (*SwapBuffers)(void* display, unsigned long drawable);

static int stamps_fd = -1;

__attribute__((constructor)) static void open_stamps(void) {
  const char* path = getenv("BRIMDELL_SWAP_STAMPS");
  if (path && *path) stamps_fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

void glXSwapBuffers(void* display, unsigned long drawable) {
  static SwapBuffers real_swap = NULL;
  if (!real_swap) {
    /* dlsym hands back a function as an object pointer; copy its bits over. */
    void* found = dlsym(RTLD_NEXT, "glXSwapBuffers");
    memcpy(&real_swap, &found, sizeof real_swap);
  }
  if (real_swap) real_swap(display, drawable);
  if (stamps_fd < 0) return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[32];
  const int n = snprintf(line, sizeof line, "%lld.%09ld\n", (long long)now.tv_sec, now.tv_nsec);
  /* One write per swap: a line is never split, even if the game is killed. */
  if (n > 0 && write(stamps_fd, line, (size_t)n) < 0) stamps_fd = -1;
}
