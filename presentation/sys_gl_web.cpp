// In the browser every WebGL function comes through the library's SDL
// context, which Allegro asks.
#include "presentation/sys_gl.h"

void* find_gl_entry(const char* name) { return al_get_opengl_proc_address(name); }
