// The names of temporary save files, the same on every system, so a folder
// shared between systems holds one kind of leftover.
#include <cstdio>

#include "simulation/sys_file.h"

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
