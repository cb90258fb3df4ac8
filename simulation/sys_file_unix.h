// What the save file's sources for POSIX file systems share: Linux's
// (sys_file_posix.cpp) and the browser's (sys_file_web.cpp), whose file
// system offers the same calls but neither locks nor a disk of its own.
#pragma once

#include <cstdint>
#include <string>

// Closes a descriptor if open and marks it closed.
void close_quietly(intptr_t& fd);

// The descriptor a FileReplacement handle holds.
int as_fd(intptr_t handle);

// The directory and the name of the file that `path` stands for: a link is
// followed to the end, and must end at something that exists.
int locate_real_file(const char* path, std::string& dir, std::string& name);
