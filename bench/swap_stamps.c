/* Time-stamps every buffer swap of the program it is preloaded into, so the
 * frames a running game delivers are counted from outside it: the game itself
 * has no counting code. One line per swap, seconds on the monotonic clock
 * taken as the swap returns, appended to the file named by
 * BRIMDELL_SWAP_STAMPS. The Linux game calls glXSwapBuffers by name; the
 * Windows game under Wine swaps through Wine's X11 driver, which looks it up
 * in libGL with dlsym (Direct3D too: Wine draws it with OpenGL), and the copy
 * built with STAMP_LOOKED_UP_SWAPS catches that lookup.
 * Usage: LD_PRELOAD=libswap_stamps.so BRIMDELL_SWAP_STAMPS=FILE PROGRAM */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* glXSwapBuffers(Display*, GLXDrawable), spelled without the GLX header. */
typedef void (*SwapBuffers)(void* display, unsigned long drawable);
typedef void* (*LookUp)(void* handle, const char* name);

static int stamps_fd = -1;
static SwapBuffers real_swap = NULL; /* set by whichever lookup runs first */

__attribute__((constructor)) static void open_stamps(void) {
  const char* path = getenv("BRIMDELL_SWAP_STAMPS");
  if (path && *path) stamps_fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

/* The C library's dlsym, which the one below stands in front of. */
static LookUp real_dlsym(void) {
  static LookUp real = NULL;
  if (!real) {
    void* found = dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.34");
    if (!found) found = dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.2.5");
    /* dlvsym hands back a function as an object pointer; copy its bits over. */
    memcpy(&real, &found, sizeof real);
  }
  return real;
}

/* Appends the time now to the stamps file. */
static void stamp_swap(void) {
  if (stamps_fd < 0) return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[32];
  const int n = snprintf(line, sizeof line, "%lld.%09ld\n", (long long)now.tv_sec, now.tv_nsec);
  /* One write per swap: a line is never split, even if the game is killed. */
  if (n > 0 && write(stamps_fd, line, (size_t)n) < 0) stamps_fd = -1;
}

void glXSwapBuffers(void* display, unsigned long drawable) {
  if (!real_swap) {
    void* found = real_dlsym()(RTLD_NEXT, "glXSwapBuffers");
    memcpy(&real_swap, &found, sizeof real_swap);
  }
  if (real_swap) real_swap(display, drawable);
  stamp_swap();
}

#ifdef STAMP_LOOKED_UP_SWAPS
/* glXSwapBuffersMscOML(Display*, GLXDrawable, target, divisor, remainder), which
 * Wine swaps a window's frames with where the driver has it. */
typedef int64_t (*SwapBuffersMsc)(void* display, unsigned long drawable, int64_t target_msc,
                                  int64_t divisor, int64_t remainder);
typedef void (*Function)(void);
typedef Function (*GetProcAddress)(const unsigned char* name);

static SwapBuffersMsc real_swap_msc = NULL;
static GetProcAddress real_get_proc = NULL;

static int64_t stamped_swap_msc(void* display, unsigned long drawable, int64_t target_msc,
                                int64_t divisor, int64_t remainder) {
  const int64_t count = real_swap_msc(display, drawable, target_msc, divisor, remainder);
  stamp_swap();
  return count;
}

/* Copies a function pointer's bits into another pointer type. */
#define COPY_POINTER(to, from)                      \
  do {                                              \
    _Static_assert(sizeof(to) == sizeof(from), ""); \
    memcpy(&(to), &(from), sizeof(to));             \
  } while (0)

/* glXGetProcAddress(ARB) standing in front of libGL's: the two swaps come back stamped. */
static Function stamped_get_proc(const unsigned char* name) {
  Function found = real_get_proc(name);
  if (!found) return found;
  Function own = NULL;
  if (strcmp((const char*)name, "glXSwapBuffersMscOML") == 0) {
    COPY_POINTER(own, (SwapBuffersMsc){stamped_swap_msc});
    if (own != found) COPY_POINTER(real_swap_msc, found);
  } else if (strcmp((const char*)name, "glXSwapBuffers") == 0) {
    COPY_POINTER(own, (SwapBuffers){glXSwapBuffers});
    if (own != found) COPY_POINTER(real_swap, found);
  }
  return own ? own : found;
}

/* Lookups in libGL's own handle, as Wine's X11 driver makes them, bypass the
 * definition above: hand out the stamped swap, and a glXGetProcAddress(ARB)
 * that hands out stamped swaps too. Every other name passes through, but a
 * caller's RTLD_NEXT lookup would now start after this library rather than
 * after the caller, which breaks other preloaded shims: so this is built only
 * into the copy preloaded into Wine (libswap_stamps_wine.so). */
void* dlsym(void* handle, const char* name) {
  void* found = real_dlsym()(handle, name);
  if (!found) return found;
  void* own = NULL;
  /* The real function is kept only when the lookup found another than this library's own. */
  if (strcmp(name, "glXSwapBuffers") == 0) {
    COPY_POINTER(own, (SwapBuffers){glXSwapBuffers});
    if (own != found) COPY_POINTER(real_swap, found);
  } else if (strcmp(name, "glXGetProcAddressARB") == 0 || strcmp(name, "glXGetProcAddress") == 0) {
    COPY_POINTER(own, (GetProcAddress){stamped_get_proc});
    if (own != found) COPY_POINTER(real_get_proc, found);
  }
  return own ? own : found;
}
#endif
