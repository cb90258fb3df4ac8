// On X every OpenGL function, old or new, comes through GLX, which Allegro asks.
#include <allegro5/allegro_opengl.h>

#include "presentation/sys_gl.h"

void* find_gl_entry(const char* name) { return al_get_opengl_proc_address(name); }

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
