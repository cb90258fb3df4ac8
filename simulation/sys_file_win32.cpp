// TEMPORARY: a stand-in so the Windows build links while the real Windows
// file module (a private locked temporary file, flushed, replaced with
// MoveFileExW, wide-character paths) is written on its own branch, which
// replaces this file whole. Every save fails with ENOSYS, so the game says
// the save failed and the previous save is kept; loading works as on Linux.
#include <cerrno>

#include "simulation/sys_file.h"

int current_error() { return errno != 0 ? errno : EIO; }

int begin_replacement(const char*, FileReplacement&) { return ENOSYS; }

FILE* open_replacement_stream(const FileReplacement&) {
  errno = ENOSYS;
  return nullptr;
}

int finish_replacement(FileReplacement&) { return ENOSYS; }

void abandon_replacement(FileReplacement&) {}
