// Finding OpenGL's entry points, which differ by system: GLX hands out every
// function, WGL only those past OpenGL 1.1, which Windows' opengl32.dll
// exports itself, and the browser's WebGL all of its own. Also what differs
// in how a display draws: the thread that makes the game display and draws
// on it, the shader it starts with, and whether a flip itself puts the frame
// on the screen.
#pragma once

#include <allegro5/allegro_opengl.h>

#include "simulation/worker_wake.h"

// The calling convention of OpenGL's entry points, for typing them: the
// system's own where its GL header names one, the compiler's default where
// it does not (OpenGL ES).
#ifdef APIENTRY
#define GL_ENTRY APIENTRY
#else
#define GL_ENTRY
#endif

// The entry point `name` of the calling thread's OpenGL display, or null when
// there is none or the display is not OpenGL. Render thread, its display current.
void* find_gl_entry(const char* name);

// Chooses the shader the displays made from now on draw with. The game never
// uses the library's alpha test, so in the browser, where WebGL runs in
// software on the CPU, the displays take the library's minimal shader: the
// same pixels without the test's branches on every pixel. Elsewhere the
// library's own choice stays. Main thread, before the first display.
void choose_display_shader();

// Returns once the frame just flipped has reached the screen, or at once
// where a flip puts it there itself. In the browser a flip hands the frame to
// the page, which shows it at its next paint: waiting for that paint keeps
// the render thread from drawing frames faster than the page can show them,
// which would leave the software WebGL busy with frames never seen. Waits a
// tenth of a second at most, as a hidden page does not paint. Render thread.
void wait_until_frame_shown();

// Makes the game display, `w` x `h`, with the calling thread's choice of new
// display flags and shader; null when it cannot be made. On the desktop the
// calling thread makes it and has it current, to hand it to the render
// thread later. In a browser that can hand the page's canvas to a worker, a
// thread of the display's own makes it there and keeps it: the browser shows
// a frame drawn on a worker's canvas when that worker returns to it, without
// the copies and the page's repaint a frame drawn elsewhere costs, so the
// frames are drawn on that thread, one per paint of the page
// (draw_on_display_thread). Main thread.
ALLEGRO_DISPLAY* create_game_display(int w, int h);

// Destroys a display made by create_game_display, on the thread that made
// it; no thread may have it current. Main thread, shutdown.
void destroy_game_display(ALLEGRO_DISPLAY* display);

// The render thread's frames, for draw_on_display_thread: `begin` once, then
// `draw` for each frame (drawn and flipped), then `end` once, each given
// `context`.
struct DrawingLoop {
  void (*begin)(void* context);
  void (*draw)(void* context);
  void (*end)(void* context);
  void* context;
};

// Where `display` has a thread of its own (see create_game_display): has that
// thread run `loop`, one frame each time the page is about to paint, while
// the calling thread waits on `wake` until `thread` is asked to stop, then
// ends the loop and returns true once it has ended. Elsewhere returns false
// at once, and the calling thread draws itself. Render thread.
bool draw_on_display_thread(ALLEGRO_DISPLAY* display, const DrawingLoop& loop, WorkerWake& wake,
                            ALLEGRO_THREAD* thread);
