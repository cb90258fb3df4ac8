// The parts of the save file that every POSIX file system does alike: the
// owned streams, the errors and where a link leads.
#include "simulation/sys_file_unix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "simulation/sys_file.h"

void close_quietly(intptr_t& fd) {
  if (fd >= 0) close(static_cast<int>(fd));
  fd = -1;
}

int as_fd(intptr_t handle) { return static_cast<int>(handle); }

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

int current_error() { return errno != 0 ? errno : EIO; }

bool write_owned_stream(FILE* out, const void* bytes, size_t size) {
  return fwrite_unlocked(bytes, size, 1, out) == 1;
}

bool read_owned_stream(FILE* in, void* bytes, size_t size) {
  return fread_unlocked(bytes, size, 1, in) == 1;
}
