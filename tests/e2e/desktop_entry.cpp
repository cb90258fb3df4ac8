// The Exec= rules of the desktop-entry format, written out once for the tests.
#include "e2e/desktop_entry.h"

#include <cstring>
#include <fstream>

namespace {

// The raw value of Exec= in [Desktop Entry], or false.
bool read_exec_value(const std::string& path, std::string& value) {
  std::ifstream file(path);
  bool in_entry = false;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line[0] == '[') in_entry = line == "[Desktop Entry]";
    if (in_entry && line.rfind("Exec=", 0) == 0) {
      value = line.substr(5);
      return true;
    }
  }
  return false;
}

// Undoes the escapes of a string value: \s \n \t \r \\.
bool unescape_string(const std::string& value, std::string& out) {
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      out += value[i];
      continue;
    }
    if (++i == value.size()) return false;
    const char* from = "sntr\\";
    const char* to = " \n\t\r\\";
    const char* found = std::strchr(from, value[i]);
    if (!found || !*found) return false;
    out += to[found - from];
  }
  return true;
}

// Splits the command line into arguments; reserved characters must be quoted,
// and inside quotes only " ` $ \ may follow a backslash.
bool split_arguments(const std::string& line, std::vector<std::string>& args) {
  const char* reserved = "\t\n\"'\\><~|&;$*?#()`";
  std::string arg;
  bool in_arg = false, quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\') {
        if (++i == line.size() || !std::strchr("\"`$\\", line[i])) return false;
        arg += line[i];
      } else {
        arg += c;
      }
    } else if (c == ' ') {
      if (in_arg) args.push_back(arg);
      arg.clear();
      in_arg = false;
    } else if (c == '"') {
      quoted = in_arg = true;
    } else if (std::strchr(reserved, c)) {
      return false;
    } else {
      arg += c;
      in_arg = true;
    }
  }
  if (quoted) return false;
  if (in_arg) args.push_back(arg);
  return true;
}

// %% stands for a percent sign; the game's entry has no other field codes.
bool expand_field_codes(std::string& arg) {
  std::string out;
  for (size_t i = 0; i < arg.size(); ++i) {
    if (arg[i] == '%' && (++i == arg.size() || arg[i] != '%')) return false;
    out += arg[i];
  }
  arg = out;
  return true;
}

}  // namespace

std::vector<std::string> desktop_exec(const std::string& path) {
  std::string value, line;
  std::vector<std::string> args;
  if (!read_exec_value(path, value) || !unescape_string(value, line) ||
      !split_arguments(line, args))
    return {};
  for (std::string& arg : args)
    if (!expand_field_codes(arg)) return {};
  return args;
}
