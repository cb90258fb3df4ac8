// Linked into the simulation tests ahead of the C library, so its calls stand
// in for libc's, to play the file systems a home folder may live on. Each call
// reads its setting afresh, so a test turns one on for a while:
//   BRIMDELL_FS_LOCKS=none  flock fails with ENOLCK (NFSv3 without a lock service)
//   BRIMDELL_FS_LOCKS=nfs4  an exclusive flock on a descriptor not open for
//                           writing fails with EBADF (NFSv4's byte-range locks)
//   BRIMDELL_FS_DIR_SYNC=eio  fsync of a folder fails with EIO
//   BRIMDELL_FS_PROC=none  open of anything under /proc fails with ENOENT
//                          (a system without /proc mounted)
// Unset, every call is the real one.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

bool setting_is(const char* name, const char* value) {
  const char* set = getenv(name);
  return set && strcmp(set, value) == 0;
}

template <typename Call>
Call real_call(const char* name) {
  return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

bool open_for_writing(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

bool is_folder(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

extern "C" int flock(int fd, int operation) {
  static const auto real = real_call<int (*)(int, int)>("flock");
  if (setting_is("BRIMDELL_FS_LOCKS", "none")) {
    errno = ENOLCK;
    return -1;
  }
  if (setting_is("BRIMDELL_FS_LOCKS", "nfs4") && (operation & LOCK_EX) && !open_for_writing(fd)) {
    errno = EBADF;
    return -1;
  }
  return real(fd, operation);
}

extern "C" int fsync(int fd) {
  static const auto real = real_call<int (*)(int)>("fsync");
  if (setting_is("BRIMDELL_FS_DIR_SYNC", "eio") && is_folder(fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}

extern "C" int open(const char* path, int flags, ...) {
  static const auto real = real_call<int (*)(const char*, int, ...)>("open");
  mode_t mode = 0;
  if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list rest;
    va_start(rest, flags);
    mode = va_arg(rest, mode_t);
    va_end(rest);
  }
  if (setting_is("BRIMDELL_FS_PROC", "none") && strncmp(path, "/proc/", 6) == 0) {
    errno = ENOENT;
    return -1;
  }
  return real(path, flags, mode);
}
