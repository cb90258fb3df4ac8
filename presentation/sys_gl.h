// Finding OpenGL's entry points, which differ by system: GLX hands out every
// function, WGL only those past OpenGL 1.1, which Windows' opengl32.dll
// exports itself, and the browser's WebGL all of its own. Also what differs
// in how a display draws: the shader it starts with, and whether a flip
// itself puts the frame on the screen.
#pragma once

#include <allegro5/allegro_opengl.h>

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
