// The save file's contact with the operating system: reading it, and
// replacing it whole. One header for every system; each has its own source
// (sys_file_posix.cpp, sys_file_win32.cpp). Other copies of the game may
// replace the same file at the same time; each works on a private temporary
// file. Paths are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Bytes of buffer for a stream onto a whole save: few system calls for a 9 MB file.
constexpr size_t FILE_STREAM_BUFFER_BYTES = 1 << 20;

// The errno of the call that just failed, EIO when it set none (a failed
// stream write need not set one). Any thread.
int current_error();

// What holds a name, as far as a load cares.
enum FileKind : int32_t {
  FILE_REGULAR = 0,
  FILE_FOLDER,
  FILE_PIPE,
  FILE_DEVICE,
  FILE_OTHER,  // whatever else a system offers
  FILE_SOCKET,
};

// Opens `path` for reading without ever waiting on it: a pipe or a device
// whose other end is quiet is looked at, never read. A regular file is waited
// for as a plain open waits, while another program that holds it (a file
// server's lease) is asked to let go. Returns 0 with a buffered stream
// (FILE_STREAM_BUFFER_BYTES) onto a regular file, or an errno value; when the
// name holds something else, EINVAL with `kind` saying what (FILE_REGULAR for
// every other failure). A link is followed. Any thread.
int open_reading_stream(const char* path, FILE*& stream, FileKind& kind);

// Writes and reads whole blocks of `bytes` on a stream only the calling
// thread uses, without taking the stream's lock for each: a lock per 28-byte
// record costs a sixth of a save. True when all of it went through.
bool write_owned_stream(FILE* out, const void* bytes, size_t size);
bool read_owned_stream(FILE* in, void* bytes, size_t size);

// One replacement in progress. Owned by the one thread that began it.
struct FileReplacement {
  intptr_t dir = -1;       // the folder that holds the real file, where a system opens one
  intptr_t file = -1;      // the private temporary file, kept from other copies while it exists
  bool locked = false;     // false where the file system has no locks: leftovers are left alone
  std::string dir_path;    // that folder's path
  std::string temp_name;   // the temporary file's name inside that folder
  std::string final_name;  // the real file's name inside that folder
};

// Starts replacing `path`. A symbolic link is followed to the file it names,
// whose own folder then holds the temporary file, so the link stays a link; a
// link to nothing, or to anything but a regular file, is an error, and so is
// a file that may not be written (no write permission bit, or read-only): the
// player keeps it. Clears away temporary files that killed replacements left
// behind (never one another copy still holds; none where the file system has
// no locks to tell them apart). On success `file` holds an empty temporary
// file with the real file's permissions. Returns 0 or an errno value. Any
// thread.
int begin_replacement(const char* path, FileReplacement& file);

// A buffered stream onto the temporary file (FILE_STREAM_BUFFER_BYTES); the
// caller closes it before finishing. Null on failure, with errno set.
FILE* open_replacement_stream(const FileReplacement& file);

// Flushes the temporary file to the disk, puts it in place of the real file
// in one step and flushes the folder, so the new contents survive a power
// cut; a file system that cannot flush a folder at all counts as flushed and
// writes the swap out in its own time. Where a system refuses the swap while
// another program has the real file open (Windows), it is tried again for a
// few seconds before it fails. Always ends the replacement. `replaced` says
// whether the real file is now the new one: when it is not, the temporary
// file is removed and the real file is as it was; when it is and the result
// is not 0, only the folder's flush failed. Returns 0 or an errno value. The
// thread that began it.
int finish_replacement(FileReplacement& file, bool& replaced);

// Removes the temporary file and ends the replacement; the real file is as
// it was. The thread that began it.
void abandon_replacement(FileReplacement& file);

// The name a temporary file of `final_name` gets: the name, a dot, eight
// lower-case hex digits and ".tmp". Pure.
std::string temporary_name(const std::string& final_name, unsigned tag);

// True when `name` is a temporary file of `final_name` as temporary_name makes them. Pure.
bool is_temporary_name(const std::string& name, const std::string& final_name);
