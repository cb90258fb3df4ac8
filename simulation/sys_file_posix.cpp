// The save file on POSIX file systems. Every temporary file carries an
// exclusive flock for as long as its writer lives; the kernel drops it when
// the writer ends, however it ends, which is how a leftover is told apart
// from another copy's save in progress. Where the file system has no locks
// (NFS without a lock service) nothing tells them apart, so leftovers stay.
// Every descriptor is close-on-exec: a program the game starts holds no save.
// What the browser shares with it lives in sys_file_unix.cpp.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "simulation/sys_file.h"
#include "simulation/sys_file_unix.h"

namespace {

constexpr int NAME_ATTEMPTS = 16;
constexpr useconds_t LEASE_PAUSE_US = 10000;

// The errors of a file system that offers no locks at all, rather than one
// that refuses this lock: NFSv3 without its lock service says ENOLCK.
bool no_locks_here(int error) {
  return error == ENOLCK || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS ||
         error == EINVAL;
}

// True when `name` in `dir_fd` is still the file open as `fd`.
bool name_is_file(int dir_fd, const std::string& name, int fd) {
  struct stat by_name, by_fd;
  if (fstatat(dir_fd, name.c_str(), &by_name, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (fstat(fd, &by_fd) != 0) return false;
  return by_name.st_dev == by_fd.st_dev && by_name.st_ino == by_fd.st_ino;
}

// Removes one leftover if no living writer holds it. The lock is taken before
// the name is removed, so a writer that has just made the file and not yet
// locked it finds it gone and starts again (see make_temporary_file). NFSv4
// grants an exclusive lock only on a descriptor open for writing, so the
// leftover is opened for writing where its permissions allow.
void remove_if_abandoned(int dir_fd, const std::string& name) {
  const int flags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  int fd = openat(dir_fd, name.c_str(), O_RDWR | flags);
  if (fd < 0) fd = openat(dir_fd, name.c_str(), O_RDONLY | flags);
  if (fd < 0) return;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0 && name_is_file(dir_fd, name, fd))
    unlinkat(dir_fd, name.c_str(), 0);
  close(fd);
}

// Clears the temporary files of `file.final_name` that killed writers left,
// passing over this replacement's own.
void remove_leftovers(const FileReplacement& file) {
  const int list_fd = fcntl(as_fd(file.dir), F_DUPFD_CLOEXEC, 0);
  if (list_fd < 0) return;
  DIR* listing = fdopendir(list_fd);
  if (!listing) {
    close(list_fd);
    return;
  }
  rewinddir(listing);
  while (const dirent* entry = readdir(listing)) {
    if (is_temporary_name(entry->d_name, file.final_name) && file.temp_name != entry->d_name)
      remove_if_abandoned(as_fd(file.dir), entry->d_name);
  }
  closedir(listing);
}

// Locks the fresh temporary file. A file system without locks goes on
// unlocked; any other refusal ends the save.
int lock_temporary_file(FileReplacement& file) {
  errno = 0;
  if (flock(as_fd(file.file), LOCK_EX) == 0) {
    file.locked = true;
    return 0;
  }
  const int error = current_error();
  return no_locks_here(error) ? 0 : error;
}

// Makes and locks a fresh temporary file. A file that a cleaner removed
// between its making and its locking has no name any more; another is made.
int make_temporary_file(FileReplacement& file) {
  std::random_device random;
  for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
    file.temp_name = temporary_name(file.final_name, random());
    errno = 0;
    // 0666 under the umask, as any newly made file; O_EXCL: never someone else's file.
    file.file = openat(as_fd(file.dir), file.temp_name.c_str(),
                       O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file.file < 0) {
      if (errno == EEXIST) continue;
      return current_error();
    }
    const int error = lock_temporary_file(file);
    if (error != 0) {
      close_quietly(file.file);
      unlinkat(as_fd(file.dir), file.temp_name.c_str(), 0);
      return error;
    }
    struct stat info;
    if (fstat(as_fd(file.file), &info) == 0 && info.st_nlink > 0) return 0;
    close_quietly(file.file);
  }
  return EEXIST;
}

// Why the file already at the name may not be replaced, or 0. Only a regular
// file is; one without any write permission bit is kept as the player's wish,
// whoever runs the game (root may write anything, so access() would say yes).
int refuse_old_file(const struct stat& old_file) {
  if (S_ISDIR(old_file.st_mode)) return EISDIR;
  if (!S_ISREG(old_file.st_mode)) return EINVAL;
  if ((old_file.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return EACCES;
  return 0;
}

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FILE_REGULAR;
  if (S_ISDIR(mode)) return FILE_FOLDER;
  if (S_ISFIFO(mode)) return FILE_PIPE;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FILE_DEVICE;
  if (S_ISSOCK(mode)) return FILE_SOCKET;
  return FILE_OTHER;
}

// Opens for reading the regular file that `look` (an O_PATH descriptor) is,
// as a plain open does: it waits while a lease holder (a Samba or NFS server,
// a program holding F_SETLEASE) is asked to let go. Through /proc it is that
// very file, whatever the name holds by now, so nothing else is ever waited
// on. Without /proc the name is opened without waiting, over and over, each
// try prodding the holder, until the holder lets go or the kernel takes the
// lease away (after /proc/sys/fs/lease-break-time). A descriptor or -1.
int open_leased_file(int look, const char* path) {
  char through[32];
  snprintf(through, sizeof through, "/proc/self/fd/%d", look);
  int fd;
  do {
    errno = 0;
    fd = open(through, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);  // a signal to the game cut the wait short
  if (fd >= 0 || errno != ENOENT) return fd;
  while ((fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) < 0 &&
         errno == EWOULDBLOCK)
    usleep(LEASE_PAUSE_US);
  return fd;
}

// Opens `path` for reading after an open that would not wait was refused with
// `refused`: EWOULDBLOCK for a regular file under a lease, ENXIO for a socket
// or a device with nothing behind it. What holds the name is looked at
// without opening it; only a regular file under a lease is opened again. A
// descriptor, or -1 with `error` (EINVAL when `kind` says what holds the name).
int open_refused(const char* path, int refused, FileKind& kind, int& error) {
  error = refused;
  const int look = open(path, O_PATH | O_CLOEXEC);
  if (look < 0) return -1;
  struct stat info;
  int fd = -1;
  if (fstat(look, &info) != 0) {
    error = current_error();
  } else if (!S_ISREG(info.st_mode)) {
    kind = kind_of(info.st_mode);
    error = EINVAL;
  } else if (refused == EWOULDBLOCK) {
    fd = open_leased_file(look, path);
    if (fd < 0) error = current_error();
  }
  close(look);
  return fd;
}

}  // namespace

int open_reading_stream(const char* path, FILE*& stream, FileKind& kind) {
  stream = nullptr;
  kind = FILE_REGULAR;
  errno = 0;
  // O_NONBLOCK: opening a pipe with no writer, or a device, must not wait.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    int error = current_error();
    if (error != EWOULDBLOCK && error != ENXIO) return error;
    fd = open_refused(path, error, kind, error);
    if (fd < 0) return error;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    const int error = current_error();
    close(fd);
    return error;
  }
  if (!S_ISREG(info.st_mode)) {
    kind = kind_of(info.st_mode);
    close(fd);
    return EINVAL;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  stream = fdopen(fd, "rb");
  if (!stream) {
    const int error = current_error();
    close(fd);
    return error;
  }
  setvbuf(stream, nullptr, _IOFBF, FILE_STREAM_BUFFER_BYTES);
  return 0;
}

int begin_replacement(const char* path, FileReplacement& file) {
  file = FileReplacement{};
  int error = locate_real_file(path, file.dir_path, file.final_name);
  if (error != 0) return error;
  errno = 0;
  file.dir = open(file.dir_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (file.dir < 0) return current_error();
  struct stat old_file;
  const bool old_exists = fstatat(as_fd(file.dir), file.final_name.c_str(), &old_file, 0) == 0;
  error = old_exists ? refuse_old_file(old_file) : 0;
  if (error == 0) error = make_temporary_file(file);
  if (error != 0) {
    close_quietly(file.dir);
    return error;
  }
  if (file.locked) remove_leftovers(file);
  // The new file keeps the permissions the player gave the old one.
  if (old_exists) fchmod(as_fd(file.file), old_file.st_mode & 07777);
  return 0;
}

FILE* open_replacement_stream(const FileReplacement& file) {
  // A second descriptor shares the first one's lock, so closing the stream
  // leaves the file locked until the replacement ends.
  const int stream_fd = fcntl(as_fd(file.file), F_DUPFD_CLOEXEC, 0);
  if (stream_fd < 0) return nullptr;
  FILE* stream = fdopen(stream_fd, "wb");
  if (!stream) {
    close(stream_fd);
    return nullptr;
  }
  setvbuf(stream, nullptr, _IOFBF, FILE_STREAM_BUFFER_BYTES);
  return stream;
}

int finish_replacement(FileReplacement& file, bool& replaced) {
  replaced = false;
  errno = 0;
  // The data must be on the disk before the rename makes it the real file.
  if (fsync(as_fd(file.file)) != 0 || renameat(as_fd(file.dir), file.temp_name.c_str(),
                                               as_fd(file.dir), file.final_name.c_str()) != 0) {
    const int error = current_error();
    abandon_replacement(file);
    return error;
  }
  replaced = true;
  // The rename lives in the directory: sync it too, or a power cut can bring
  // the old file back. File systems that cannot sync a directory say EINVAL.
  int error = 0;
  errno = 0;
  if (fsync(as_fd(file.dir)) != 0 && errno != EINVAL) error = current_error();
  close_quietly(file.file);
  close_quietly(file.dir);
  return error;
}

void abandon_replacement(FileReplacement& file) {
  // Still ours: O_EXCL made it, and while locked no cleaner takes it. Unlocked
  // (no locks here), no cleaner runs at all.
  if (file.file >= 0 && file.dir >= 0) unlinkat(as_fd(file.dir), file.temp_name.c_str(), 0);
  close_quietly(file.file);
  close_quietly(file.dir);
}
