// Replacing a file whole on a POSIX file system: the one place that syncs,
// renames, locks and links files. Other copies of the game may replace the
// same file at the same time; each works on a private temporary file.
#pragma once

#include <cstdio>
#include <string>

// Bytes of buffer for a stream onto a whole save: few system calls for a 9 MB file.
constexpr size_t FILE_STREAM_BUFFER_BYTES = 1 << 20;

// The errno of the call that just failed, EIO when it set none (a failed
// stream write need not set one). Any thread.
int current_error();

// One replacement in progress. Owned by the one thread that began it.
struct FileReplacement {
  int dir_fd = -1;         // the directory that holds the real file
  int fd = -1;             // the private temporary file, locked while it exists
  std::string temp_name;   // its name inside that directory
  std::string final_name;  // the real file's name inside that directory
};

// Starts replacing `path`. A symbolic link is followed to the file it names,
// whose own directory then holds the temporary file, so the link stays a link;
// a link to nothing, or to anything but a regular file, is an error. Clears away temporary files
// that killed replacements left behind (never one another copy still holds). On success `file`
// holds an empty temporary file with the real file's permissions. Returns 0 or an errno value. Any
// thread.
int begin_replacement(const char* path, FileReplacement& file);

// A buffered stream onto the temporary file (1 MiB buffer); the caller
// closes it before finishing. Null on failure, with errno set.
FILE* open_replacement_stream(const FileReplacement& file);

// Syncs the temporary file, renames it over the real file and syncs the
// directory, so the new contents survive a power cut. Always ends the
// replacement; on failure the temporary file is removed and the real file is
// as it was. Returns 0 or an errno value. The thread that began it.
int finish_replacement(FileReplacement& file);

// Removes the temporary file and ends the replacement; the real file is as
// it was. The thread that began it.
void abandon_replacement(FileReplacement& file);

// The name a temporary file of `final_name` gets: the name, a dot, eight
// lower-case hex digits and ".tmp". Pure.
std::string temporary_name(const std::string& final_name, unsigned tag);

// True when `name` is a temporary file of `final_name` as temporary_name makes them. Pure.
bool is_temporary_name(const std::string& name, const std::string& final_name);
