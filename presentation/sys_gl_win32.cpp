// On Windows wglGetProcAddress (which Allegro asks) gives only what came
// after OpenGL 1.1; glGetIntegerv, glGenTextures and the like are exports of
// opengl32.dll, so they are looked up there when WGL has nothing. Some drivers
// answer a name they lack with 1, 2, 3 or -1 instead of null; those are no
// entry points either.
#include <allegro5/allegro_opengl.h>
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "presentation/sys_gl.h"

namespace {

// True when WGL's answer is an entry point, not one of the values drivers
// give for a name they lack.
bool is_wgl_entry(const void* entry) {
  const intptr_t value = reinterpret_cast<intptr_t>(entry);
  return value != 0 && value != 1 && value != 2 && value != 3 && value != -1;
}

}  // namespace

void* find_gl_entry(const char* name) {
  if (void* entry = al_get_opengl_proc_address(name); is_wgl_entry(entry)) return entry;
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

// The desktop displays draw with OpenGL's fixed pipeline, which has no shader
// to choose.
void choose_display_shader() {}

// The flip itself puts the frame on the screen.
void wait_until_frame_shown() {}

ALLEGRO_DISPLAY* create_game_display(int w, int h) { return al_create_display(w, h); }

void destroy_game_display(ALLEGRO_DISPLAY* display) { al_destroy_display(display); }

// The render thread draws on the display itself.
bool draw_on_display_thread(ALLEGRO_DISPLAY*, const DrawingLoop&, WorkerWake&, ALLEGRO_THREAD*) {
  return false;
}
