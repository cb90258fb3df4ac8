// The save file on Windows. A temporary file is made with a share mode that
// lets nobody else open it for writing, so while its writer lives no other
// copy can; once the writer is gone, killed or not, anyone can. That is how a
// leftover is told apart from another copy's save in progress, and the test
// and the removal are one step: the cleaner opens it to be deleted on close.
// Paths arrive as UTF-8 and go to the wide-character calls; failures are
// turned into errno values, so the console lines are those of every system.
// Handles are made not inheritable: a program the game starts holds no save.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <random>

#include "simulation/sys_file.h"

namespace {

constexpr int NAME_ATTEMPTS = 16;
constexpr DWORD LONGEST_PATH = 32768;

HANDLE as_handle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

void close_quietly(intptr_t& handle) {
  if (as_handle(handle) != INVALID_HANDLE_VALUE) CloseHandle(as_handle(handle));
  handle = reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE);
}

// The errno value that says the same as a Win32 error.
int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_CANNOT_MAKE: return EACCES;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NO_UNICODE_TRANSLATION: return EINVAL;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    default: return EIO;
  }
}

// The errno value of the Win32 call that just failed, also left in errno.
int last_error() {
  errno = errno_of(GetLastError());
  return errno;
}

std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int count = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring text(static_cast<size_t>(count), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, text.data(), count);
  return text;
}

std::string narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int count =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(count), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), count, nullptr, nullptr);
  return utf8;
}

std::wstring path_in(const FileReplacement& file, const std::string& name) {
  return wide(file.dir_path + "\\" + name);
}

// The path a link stands for, followed to the end; it must end at something that exists.
int follow_link(std::wstring& path) {
  const HANDLE target =
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (target == INVALID_HANDLE_VALUE) return last_error();
  std::wstring real(LONGEST_PATH, L'\0');
  const DWORD length = GetFinalPathNameByHandleW(target, real.data(), LONGEST_PATH, 0);
  const int error = length == 0 || length >= LONGEST_PATH ? last_error() : 0;
  CloseHandle(target);
  real.resize(length);
  if (error == 0) path = real;
  return error;
}

// The folder and the name of the file that `path` stands for.
int locate_real_file(const char* path, std::string& dir, std::string& name) {
  std::wstring real = wide(path);
  const DWORD attributes = GetFileAttributesW(real.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    const int error = follow_link(real);
    if (error != 0) return error;
  }
  const size_t slash = real.find_last_of(L"\\/");
  dir = slash == std::wstring::npos ? "." : narrow(real.substr(0, slash == 0 ? 1 : slash));
  name = narrow(slash == std::wstring::npos ? real : real.substr(slash + 1));
  return 0;
}

// Why the file already at the name may not be replaced, or 0: only a file
// that may be written is, a read-only one being the player's to keep.
int refuse_old_file(const FileReplacement& file) {
  const DWORD attributes = GetFileAttributesW(path_in(file, file.final_name).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;  // no old file: nothing to keep
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EISDIR;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EINVAL;
  if (attributes & FILE_ATTRIBUTE_READONLY) return EACCES;
  return 0;
}

// Makes a fresh temporary file that no one else may write while it is open.
// Deleting and renaming stay shared, so the file can be put in place while open.
int make_temporary_file(FileReplacement& file) {
  std::random_device random;
  for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
    file.temp_name = temporary_name(file.final_name, random());
    const HANDLE made = CreateFileW(path_in(file, file.temp_name).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (made != INVALID_HANDLE_VALUE) {
      file.file = reinterpret_cast<intptr_t>(made);
      file.locked = true;
      return 0;
    }
    const int error = last_error();
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

// Deletes one leftover if no living writer holds it: the open for writing
// fails while one does, and once open, the file goes when it is closed.
void remove_if_abandoned(const FileReplacement& file, const std::string& name) {
  const HANDLE leftover =
      CreateFileW(path_in(file, name).c_str(), GENERIC_WRITE | DELETE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (leftover != INVALID_HANDLE_VALUE) CloseHandle(leftover);
}

// Clears the temporary files of `file.final_name` that killed writers left,
// passing over this replacement's own.
void remove_leftovers(const FileReplacement& file) {
  WIN32_FIND_DATAW found;
  const HANDLE listing = FindFirstFileW(path_in(file, file.final_name + ".*.tmp").c_str(), &found);
  if (listing == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = narrow(found.cFileName);
    if (is_temporary_name(name, file.final_name) && name != file.temp_name)
      remove_if_abandoned(file, name);
  } while (FindNextFileW(listing, &found));
  FindClose(listing);
}

FileKind kind_of(HANDLE opened) {
  switch (GetFileType(opened)) {
    case FILE_TYPE_DISK: break;
    case FILE_TYPE_PIPE: return FILE_PIPE;
    case FILE_TYPE_CHAR: return FILE_DEVICE;
    default: return FILE_OTHER;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(opened, &info)) return FILE_OTHER;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FILE_FOLDER : FILE_REGULAR;
}

// A buffered stream onto an open handle, which the stream then owns.
FILE* stream_onto(HANDLE handle, int flags, const char* mode) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  FILE* stream = _fdopen(fd, mode);
  if (!stream) {
    _close(fd);
    return nullptr;
  }
  setvbuf(stream, nullptr, _IOFBF, FILE_STREAM_BUFFER_BYTES);
  return stream;
}

}  // namespace

int current_error() { return errno != 0 ? errno : EIO; }

int open_reading_stream(const char* path, FILE*& stream, FileKind& kind) {
  stream = nullptr;
  kind = FILE_REGULAR;
  // Sharing deletion lets another copy put a new save in place meanwhile;
  // this read goes on with the old one. Backup semantics: a folder opens too,
  // and is then refused by its kind.
  const HANDLE opened =
      CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return last_error();
  kind = kind_of(opened);
  if (kind != FILE_REGULAR) {
    CloseHandle(opened);
    return EINVAL;
  }
  errno = 0;
  stream = stream_onto(opened, _O_RDONLY, "rb");
  return stream ? 0 : current_error();
}

// msvcrt.dll, the C runtime every Windows has, offers no unlocked calls; its
// lock is an uncontended critical section.
bool write_owned_stream(FILE* out, const void* bytes, size_t size) {
  return fwrite(bytes, size, 1, out) == 1;
}

bool read_owned_stream(FILE* in, void* bytes, size_t size) {
  return fread(bytes, size, 1, in) == 1;
}

int begin_replacement(const char* path, FileReplacement& file) {
  file = FileReplacement{};
  int error = locate_real_file(path, file.dir_path, file.final_name);
  if (error == 0) error = refuse_old_file(file);
  if (error == 0) error = make_temporary_file(file);
  if (error != 0) return error;
  remove_leftovers(file);
  return 0;
}

FILE* open_replacement_stream(const FileReplacement& file) {
  // A second handle onto the same open file, so closing the stream leaves the
  // file held until the replacement ends.
  HANDLE second = INVALID_HANDLE_VALUE;
  const HANDLE self = GetCurrentProcess();
  if (!DuplicateHandle(self, as_handle(file.file), self, &second, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    last_error();
    return nullptr;
  }
  return stream_onto(second, _O_WRONLY, "wb");
}

int finish_replacement(FileReplacement& file, bool& replaced) {
  replaced = false;
  // The data must be on the disk before the move makes it the real file; the
  // move itself returns only once it is on the disk too.
  if (!FlushFileBuffers(as_handle(file.file)) ||
      !MoveFileExW(path_in(file, file.temp_name).c_str(), path_in(file, file.final_name).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const int error = last_error();
    abandon_replacement(file);
    return error;
  }
  replaced = true;
  close_quietly(file.file);
  return 0;
}

void abandon_replacement(FileReplacement& file) {
  // Still held by this writer, so no other copy can have taken the name over.
  if (as_handle(file.file) != INVALID_HANDLE_VALUE)
    DeleteFileW(path_in(file, file.temp_name).c_str());
  close_quietly(file.file);
}
