// Finding OpenGL's entry points. Where they come from differs by system:
// GLX hands out every function, WGL only those past OpenGL 1.1, which
// Windows' opengl32.dll exports itself, and the browser's WebGL all of its
// own. Render thread, its display current.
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
// there is none or the display is not OpenGL.
void* find_gl_entry(const char* name);
