// Copying the terrain straight onto the backbuffer with OpenGL's framebuffer
// blit, no blending: from the world kept at full size (10 pixels a cell) pixel
// for pixel, which a software driver does as a plain memory copy; or, where
// that cannot be had, stretched from the picture with nearest filtering. And
// waiting for what has been drawn. The one file of the game that calls OpenGL
// itself; render thread only.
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
  unsigned world_texture;  // the world at full size, 7200 x 4800; 0 when not made
  unsigned world_fbo;      // its framebuffer object; 0 when not made
};

// Finds the blit for copying `picture` onto the backbuffer of the calling
// thread's display. False, with `missing` saying what is absent, when the
// display is not OpenGL, OpenGL has no framebuffer blit, or the picture has no
// framebuffer of its own. Render thread.
bool find_gl_blit(GlBlit& blit, ALLEGRO_BITMAP* picture, const char*& missing);

// Makes the world at full size for `blit` (found by find_gl_blit), its pixels
// undefined until enlarge_cells fills them. False, with `missing` saying why,
// when OpenGL cannot hold a texture that large or draw into it. Render thread.
bool make_full_size_world(GlBlit& blit, const char*& missing);

// Stretches the picture's pixels `cells` onto the full-size world, 10 x 10
// pixels each. Render thread, with the full-size world made.
void enlarge_cells(const GlBlit& blit, const PixelRect& cells);

// Copies every piece of `layout` onto the backbuffer, a surface backbuffer_h
// pixels high: each piece's `world` from the full-size world when it is made,
// its `from` stretched from the picture otherwise. Leaves the framebuffer
// bindings as it found them. The target must be the calling thread's
// backbuffer, with no clipping and no drawing held. Render thread.
void blit_terrain(const GlBlit& blit, const TerrainLayout& layout, int32_t backbuffer_h);

// Deletes the full-size world, if made. Render thread, its display still current.
void release_gl_blit(GlBlit& blit);

// glFinish of the calling thread's display, or null where the display is not
// desktop OpenGL. Render thread.
void* find_gl_finish();

// Blocks until OpenGL has drawn everything asked of it so far, with `finish`
// from find_gl_finish (not null). Render thread.
void finish_gl_drawing(void* finish);
