// On Windows wglGetProcAddress (which Allegro asks) gives only what came
// after OpenGL 1.1; glGetIntegerv, glGenTextures and the like are exports of
// opengl32.dll, so they are looked up there when WGL has nothing.
#include <allegro5/allegro_opengl.h>
#include <windows.h>

#include <cstring>

#include "presentation/sys_gl.h"

void* find_gl_entry(const char* name) {
  if (void* entry = al_get_opengl_proc_address(name)) return entry;
  ALLEGRO_DISPLAY* display = al_get_current_display();
  if (display == nullptr || !(al_get_display_flags(display) & ALLEGRO_OPENGL)) return nullptr;
  HMODULE opengl = GetModuleHandleW(L"opengl32.dll");
  if (opengl == nullptr) return nullptr;
  FARPROC found = GetProcAddress(opengl, name);
  void* entry;
  static_assert(sizeof entry == sizeof found);
  std::memcpy(&entry, &found, sizeof entry);  // a cast between function types would warn
  return entry;
}
