// On X every OpenGL function, old or new, comes through GLX, which Allegro asks.
#include <allegro5/allegro_opengl.h>

#include "presentation/sys_gl.h"

void* find_gl_entry(const char* name) { return al_get_opengl_proc_address(name); }

// The library's shader runs on the graphics card, or in Mesa's compiled code,
// where the alpha test's branches cost next to nothing.
void choose_display_shader() {}

// The flip itself puts the frame on the screen.
void wait_until_frame_shown() {}
