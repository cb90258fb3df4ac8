// Whole-file replacement with POSIX calls. Every temporary file carries an
// exclusive flock for as long as its writer lives; the kernel drops it when
// the writer ends, however it ends, which is how a leftover is told apart
// from another copy's save in progress.
#include "simulation/sys_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

namespace {

constexpr int NAME_ATTEMPTS = 16;

void close_quietly(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The directory and the name of the file that `path` stands for: a link is
// followed to the end, and must end at something that exists.
int locate_real_file(const char* path, std::string& dir, std::string& name) {
  std::string real = path;
  struct stat link_info;
  if (lstat(path, &link_info) == 0 && S_ISLNK(link_info.st_mode)) {
    char resolved[PATH_MAX];
    if (!realpath(path, resolved)) return current_error();
    real = resolved;
  }
  const size_t slash = real.rfind('/');
  dir = slash == std::string::npos ? "." : slash == 0 ? "/" : real.substr(0, slash);
  name = slash == std::string::npos ? real : real.substr(slash + 1);
  return 0;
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
// locked it finds it gone and starts again (see make_temporary_file).
void remove_if_abandoned(int dir_fd, const std::string& name) {
  int fd = openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0 && name_is_file(dir_fd, name, fd))
    unlinkat(dir_fd, name.c_str(), 0);
  close(fd);
}

// Clears the temporary files of `final_name` that killed writers left.
void remove_leftovers(int dir_fd, const std::string& final_name) {
  const int list_fd = dup(dir_fd);
  if (list_fd < 0) return;
  DIR* listing = fdopendir(list_fd);
  if (!listing) {
    close(list_fd);
    return;
  }
  rewinddir(listing);
  while (const dirent* entry = readdir(listing)) {
    if (is_temporary_name(entry->d_name, final_name)) remove_if_abandoned(dir_fd, entry->d_name);
  }
  closedir(listing);
}

// Makes and locks a fresh temporary file. A file that a cleaner removed
// between its making and its locking has no name any more; another is made.
int make_temporary_file(FileReplacement& file) {
  std::random_device random;
  for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
    file.temp_name = temporary_name(file.final_name, random());
    errno = 0;
    // 0666 under the umask, as any newly made file; O_EXCL: never someone else's file.
    file.fd = openat(file.dir_fd, file.temp_name.c_str(),
                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file.fd < 0) {
      if (errno == EEXIST) continue;
      return current_error();
    }
    if (flock(file.fd, LOCK_EX) != 0) {
      const int error = current_error();
      close_quietly(file.fd);
      unlinkat(file.dir_fd, file.temp_name.c_str(), 0);
      return error;
    }
    struct stat info;
    if (fstat(file.fd, &info) == 0 && info.st_nlink > 0) return 0;
    close_quietly(file.fd);
  }
  return EEXIST;
}

}  // namespace

int current_error() { return errno != 0 ? errno : EIO; }

std::string temporary_name(const std::string& final_name, unsigned tag) {
  char hex[9];
  snprintf(hex, sizeof hex, "%08x", tag);
  return final_name + "." + hex + ".tmp";
}

bool is_temporary_name(const std::string& name, const std::string& final_name) {
  const size_t tag_at = final_name.size() + 1;
  if (name.size() != tag_at + 8 + 4) return false;
  if (name.compare(0, final_name.size(), final_name) != 0 || name[final_name.size()] != '.')
    return false;
  for (size_t i = tag_at; i < tag_at + 8; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return name.compare(tag_at + 8, 4, ".tmp") == 0;
}

int begin_replacement(const char* path, FileReplacement& file) {
  file = FileReplacement{};
  std::string dir;
  int error = locate_real_file(path, dir, file.final_name);
  if (error != 0) return error;
  errno = 0;
  file.dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (file.dir_fd < 0) return current_error();
  // Only a regular file is replaced: a folder, a device or a pipe that holds
  // the name is left alone.
  struct stat old_file;
  const bool old_exists = fstatat(file.dir_fd, file.final_name.c_str(), &old_file, 0) == 0;
  if (old_exists && !S_ISREG(old_file.st_mode)) {
    close_quietly(file.dir_fd);
    return S_ISDIR(old_file.st_mode) ? EISDIR : EINVAL;
  }
  remove_leftovers(file.dir_fd, file.final_name);
  error = make_temporary_file(file);
  if (error != 0) {
    close_quietly(file.dir_fd);
    return error;
  }
  // The new file keeps the permissions the player gave the old one.
  if (old_exists) fchmod(file.fd, old_file.st_mode & 07777);
  return 0;
}

FILE* open_replacement_stream(const FileReplacement& file) {
  // A second descriptor shares the first one's lock, so closing the stream
  // leaves the file locked until the replacement ends.
  const int stream_fd = dup(file.fd);
  if (stream_fd < 0) return nullptr;
  FILE* stream = fdopen(stream_fd, "wb");
  if (!stream) {
    close(stream_fd);
    return nullptr;
  }
  setvbuf(stream, nullptr, _IOFBF, FILE_STREAM_BUFFER_BYTES);
  return stream;
}

int finish_replacement(FileReplacement& file) {
  errno = 0;
  // The data must be on the disk before the rename makes it the real file.
  if (fsync(file.fd) != 0 ||
      renameat(file.dir_fd, file.temp_name.c_str(), file.dir_fd, file.final_name.c_str()) != 0) {
    const int error = current_error();
    abandon_replacement(file);
    return error;
  }
  // The rename lives in the directory: sync it too, or a power cut can bring
  // the old file back. File systems that cannot sync a directory say EINVAL.
  int error = 0;
  if (fsync(file.dir_fd) != 0 && errno != EINVAL) error = current_error();
  close_quietly(file.fd);
  close_quietly(file.dir_fd);
  return error;
}

void abandon_replacement(FileReplacement& file) {
  // Still locked, so no other copy can have taken the name over.
  if (file.fd >= 0 && file.dir_fd >= 0) unlinkat(file.dir_fd, file.temp_name.c_str(), 0);
  close_quietly(file.fd);
  close_quietly(file.dir_fd);
}
