// Thread names on Windows. SetThreadDescription came with
// Windows 10 (1607); it is looked up at run time so the game still starts on
// a system without it, where threads simply stay unnamed.
#include <windows.h>

#include <cstring>

#include "simulation/sys_thread.h"

namespace {

using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);

SetThreadDescriptionFn find_set_thread_description() {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return nullptr;
  FARPROC found = GetProcAddress(kernel, "SetThreadDescription");
  SetThreadDescriptionFn fn;
  static_assert(sizeof fn == sizeof found);
  std::memcpy(&fn, &found, sizeof fn);  // a cast between function types would warn
  return fn;
}

}  // namespace

void name_worker_thread(const char* name) {
  static const SetThreadDescriptionFn set_description = find_set_thread_description();
  if (set_description == nullptr) return;
  // Thread names are ASCII in this game; widen them byte by byte.
  wchar_t wide[16] = {};
  for (size_t i = 0; i < 15 && name[i] != '\0'; ++i) wide[i] = static_cast<unsigned char>(name[i]);
  set_description(GetCurrentThread(), wide);
}
