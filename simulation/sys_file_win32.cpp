// The save file on Windows. A temporary file is made with a share mode that
// lets nobody else open it for writing, so while its writer lives no other
// copy can; once the writer is gone, killed or not, anyone can. That is how a
// leftover is told apart from another copy's save in progress, and the test
// and the removal are one step: the cleaner opens it to be deleted on close.
// Paths arrive as UTF-8 and go to the wide-character calls in their long
// form (\\?\C:\...), so a game folder deep enough that a temporary file's
// path passes 260 characters still saves. Failures are turned into errno
// values, so the console lines are those of every system. Handles are made
// not inheritable: a program the game starts holds no save.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include "simulation/sys_file.h"

namespace {

constexpr int NAME_ATTEMPTS = 16;
constexpr DWORD LONGEST_PATH = 32768;

// How long a save keeps trying to put its file in place while other programs
// hold the old one open (a sync client, a virus scan, another copy loading),
// and the longest pause between two tries.
constexpr ULONGLONG PLACING_PATIENCE_MS = 5000;
constexpr DWORD LONGEST_PAUSE_MS = 8;

// The rename by handle that may replace a file others hold open, as long as
// they share deletion (Windows 10 1607 on, where the file system has it). The
// cross compiler's headers declare it only for a Windows version number they
// compare wrongly, so its number is given here.
constexpr auto FILE_RENAME_INFO_EX = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// A Win32 error those headers lack: the storage quota is used up.
constexpr DWORD DISK_QUOTA_EXCEEDED = 1295;

HANDLE as_handle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

void close_quietly(intptr_t& handle) {
  if (as_handle(handle) != INVALID_HANDLE_VALUE) CloseHandle(as_handle(handle));
  handle = reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE);
}

}  // namespace

// The errno value whose text says the same as a Win32 error. The C runtimes
// of Windows have no EDQUOT, so a full quota reads as a full disk.
int errno_of_windows_error(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE: return EACCES;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case DISK_QUOTA_EXCEEDED:
    case ERROR_NOT_ENOUGH_QUOTA: return ENOSPC;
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

namespace {

// The errno value of the Win32 call that just failed, also left in errno.
int last_error() {
  errno = errno_of_windows_error(GetLastError());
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

bool starts_with(const std::wstring& text, const wchar_t* start) {
  return text.compare(0, wcslen(start), start) == 0;
}

// `path` made whole (from the working folder) in the form that passes the
// 260-character limit: \\?\C:\... or \\?\UNC\server\share\...; a
// device name (\\.\NUL) stays as it is. Unchanged when it cannot be made whole.
std::wstring long_form(const std::wstring& path) {
  if (path.empty() || starts_with(path, L"\\\\?\\")) return path;
  std::wstring full(LONGEST_PATH, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), LONGEST_PATH, full.data(), nullptr);
  if (length == 0 || length >= LONGEST_PATH) return path;
  full.resize(length);
  if (starts_with(full, L"\\\\?\\") || starts_with(full, L"\\\\.\\")) return full;
  if (starts_with(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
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

// The folder (in its long form) and the name of the file that `path` stands for.
int locate_real_file(const char* path, std::string& dir, std::string& name) {
  std::wstring real = long_form(wide(path));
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
// Deleting and renaming stay shared, so the file can be put in place while
// open; the writer's own DELETE access lets it rename the file by its handle.
int make_temporary_file(FileReplacement& file) {
  std::random_device random;
  for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
    file.temp_name = temporary_name(file.final_name, random());
    const HANDLE made = CreateFileW(path_in(file, file.temp_name).c_str(), GENERIC_WRITE | DELETE,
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

// The errors of a call that a file system or a Windows too old does not
// offer at all, rather than one it refuses for this file.
bool not_offered(DWORD error) {
  return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
         error == ERROR_INVALID_FUNCTION || error == ERROR_CALL_NOT_IMPLEMENTED;
}

// The errors of a file that another program holds open in a way that stops
// the swap for now.
bool held_by_another(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
         error == ERROR_LOCK_VIOLATION;
}

// Renames the temporary file over the real one by its handle with POSIX
// semantics: the old file's name goes at once even while others read it, as
// long as they share deletion, and their reads go on with the old contents.
DWORD rename_over_by_handle(const FileReplacement& file) {
  // The native call wants the native form of the path: \??\ for \\?\.
  std::wstring target = path_in(file, file.final_name);
  if (starts_with(target, L"\\\\?\\")) target[1] = L'?';
  const size_t name_bytes = target.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
  FILE_RENAME_INFO* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->Flags = FILE_RENAME_FLAG_POSIX_SEMANTICS | FILE_RENAME_FLAG_REPLACE_IF_EXISTS;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name_bytes);
  std::memcpy(info->FileName, target.data(), name_bytes);
  if (SetFileInformationByHandle(as_handle(file.file), FILE_RENAME_INFO_EX, info,
                                 static_cast<DWORD>(buffer.size())))
    return 0;
  return GetLastError();
}

// Puts the temporary file in place of the real one. Where the rename by
// handle is not offered, the move by name does it, which Windows refuses
// while anyone at all has the old file open. A reader holding it is waited
// out for PLACING_PATIENCE_MS; past that the swap fails. Returns a Win32 error or 0.
DWORD put_in_place(const FileReplacement& file) {
  const ULONGLONG give_up = GetTickCount64() + PLACING_PATIENCE_MS;
  bool by_handle = true;
  DWORD pause = 1;
  for (;;) {
    DWORD error = by_handle ? rename_over_by_handle(file) : 0;
    if (by_handle && not_offered(error)) {
      by_handle = false;
      continue;
    }
    if (!by_handle &&
        !MoveFileExW(path_in(file, file.temp_name).c_str(), path_in(file, file.final_name).c_str(),
                     MOVEFILE_REPLACE_EXISTING))
      error = GetLastError();
    if (error == 0 || !held_by_another(error) || GetTickCount64() >= give_up) return error;
    Sleep(pause);
    pause = std::min(pause * 2, LONGEST_PAUSE_MS);
  }
}

// Flushes the folder's own record of its names, where the file system lets a
// program: a folder opened for writing, flushed like a file. A file system
// that flushes no folders (the call is not offered) has nothing more to give,
// as on Linux. Returns 0 or an errno value.
int flush_folder(const FileReplacement& file) {
  std::wstring folder = wide(file.dir_path);
  if (!folder.empty() && folder.back() == L':') folder += L'\\';  // the drive's root, not the drive
  const HANDLE opened = CreateFileW(folder.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return not_offered(GetLastError()) ? 0 : last_error();
  int error = 0;
  if (!FlushFileBuffers(opened) && !not_offered(GetLastError())) error = last_error();
  CloseHandle(opened);
  return error;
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
  // this read goes on with the old one. Sharing writing lets this open
  // succeed while another copy still holds the save it has just put in place.
  // Backup semantics: a folder opens too, and is then refused by its kind.
  const HANDLE opened =
      CreateFileW(long_form(wide(path)).c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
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
  // The file's data goes to the disk before the swap makes it the real file.
  if (!FlushFileBuffers(as_handle(file.file))) {
    const int error = last_error();
    abandon_replacement(file);
    return error;
  }
  const DWORD placing = put_in_place(file);
  if (placing != 0) {
    SetLastError(placing);
    const int error = last_error();
    abandon_replacement(file);
    return error;
  }
  replaced = true;
  close_quietly(file.file);
  // The swap itself lives in the folder, which the file's flush does not cover.
  return flush_folder(file);
}

void abandon_replacement(FileReplacement& file) {
  // Still held by this writer, so no other copy can have taken the name over.
  if (as_handle(file.file) != INVALID_HANDLE_VALUE)
    DeleteFileW(path_in(file, file.temp_name).c_str());
  close_quietly(file.file);
}
