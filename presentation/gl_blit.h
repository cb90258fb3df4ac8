// Copying the terrain picture straight onto the backbuffer with OpenGL's
// framebuffer blit: no shader, no blending, nearest filtering; and waiting
// for what has been drawn. The one file of the game that calls OpenGL itself;
// render thread only.
#pragma once

#include <allegro5/allegro.h>

#include <cstdint>

#include "presentation/terrain_layout.h"

// What the blit needs, found once for the picture on its display. The entry
// points are kept untyped here so that this header needs no GL header.
struct GlBlit {
  void* bind_framebuffer;  // glBindFramebuffer or its EXT twin
  void* blit_framebuffer;  // glBlitFramebuffer or its EXT twin
  void* get_integer;       // glGetIntegerv
  unsigned picture_fbo;    // the picture's framebuffer object
  int32_t picture_h;       // the picture's height in pixels
};

// Finds the blit for copying `picture` onto the backbuffer of the calling
// thread's display. False, with `missing` saying what is absent, when the
// display is not OpenGL, OpenGL has no framebuffer blit, or the picture has no
// framebuffer of its own. Render thread.
bool find_gl_blit(GlBlit& blit, ALLEGRO_BITMAP* picture, const char*& missing);

// Copies every piece of `layout` from the picture onto the backbuffer, a
// surface backbuffer_h pixels high, and leaves the framebuffer bindings as it
// found them. The target must be the calling thread's backbuffer, with no
// clipping and no drawing held. Render thread.
void blit_terrain(const GlBlit& blit, const TerrainLayout& layout, int32_t backbuffer_h);

// glFinish of the calling thread's display, or null where the display is not
// desktop OpenGL. Render thread.
void* find_gl_finish();

// Blocks until OpenGL has drawn everything asked of it so far, with `finish`
// from find_gl_finish (not null). Render thread.
void finish_gl_drawing(void* finish);
