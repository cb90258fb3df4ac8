// On X every OpenGL function, old or new, comes through GLX, which Allegro asks.
#include <allegro5/allegro_opengl.h>

#include "presentation/sys_gl.h"

void* find_gl_entry(const char* name) { return al_get_opengl_proc_address(name); }

// The desktop displays draw with OpenGL's fixed pipeline, which has no shader
// to choose.
void choose_display_shader() {}

// The flip itself puts the frame on the screen.
void wait_until_frame_shown() {}
