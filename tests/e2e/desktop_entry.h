// Reads a desktop entry's Exec= line the way a menu does, so the install
// tests start the game by the command its menu entry really names.
#pragma once

#include <string>
#include <vector>

// The program and arguments of the Exec= key of the file's [Desktop Entry]
// group: string escapes undone, then split and unquoted by the desktop-entry
// rules, %% made %. Empty when the file or key is missing, or the quoting is
// broken (an unquoted reserved character, a stray backslash, an open quote).
std::vector<std::string> desktop_exec(const std::string& path);
