// Finding OpenGL's entry points. Where they come from differs by system:
// GLX hands out every function, WGL only those past OpenGL 1.1, which
// Windows' opengl32.dll exports itself. Render thread, its display current.
#pragma once

// The entry point `name` of the calling thread's OpenGL display, or null when
// there is none or the display is not OpenGL.
void* find_gl_entry(const char* name);
