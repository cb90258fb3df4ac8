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

// A surface kept in the backbuffer's own row order (top row first) and byte
// order, so that copying from it onto the backbuffer is a plain memory copy.
// Nothing made while texture is 0.
struct RowOrderSurface {
  unsigned texture;
  unsigned fbo;  // its framebuffer object
  int32_t w, h;
};

// What the blit needs, found once for the picture on its display. The entry
// points are kept untyped here so that this header needs no GL header.
struct GlBlit {
  void* bind_framebuffer;  // glBindFramebuffer or its EXT twin
  void* blit_framebuffer;  // glBlitFramebuffer or its EXT twin
  void* get_integer;       // glGetIntegerv
  unsigned picture_fbo;    // the picture's framebuffer object
  int32_t picture_h;       // the picture's height in pixels
  RowOrderSurface world;   // the world at full size, 7200 x 4800
  RowOrderSurface black;   // opaque black for the screen around the terrain; unmade when not made
  RowOrderSurface bar;     // the HUD's bar, copied from its image; unmade when not made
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

// A w x h surface of opaque black; unmade where OpenGL cannot hold it.
// Render thread, after find_gl_blit.
RowOrderSurface make_black_surface(const GlBlit& blit, int32_t w, int32_t h);

// A surface holding `image` as it is now, pixel for pixel; unmade unless the
// image is wholly opaque (a copy does not blend) and OpenGL can hold it.
// Render thread, after find_gl_blit, with the image a bitmap of its display.
RowOrderSurface copy_opaque_image(const GlBlit& blit, ALLEGRO_BITMAP* image);

// Copies the surface's pixels `from` onto the backbuffer (backbuffer_h high)
// at `to`, a rectangle of the same size; both must lie wholly on their
// surfaces. Same conditions as blit_terrain.
void copy_surface(const GlBlit& blit, const RowOrderSurface& surface, const PixelRect& from,
                  const PixelRect& to, int32_t backbuffer_h);

// Deletes the surfaces made. Render thread, its display still current.
void release_gl_blit(GlBlit& blit);

// glFinish of the calling thread's display, or null where the display is not
// desktop OpenGL. Render thread.
void* find_gl_finish();

// Blocks until OpenGL has drawn everything asked of it so far, with `finish`
// from find_gl_finish (not null). Render thread.
void finish_gl_drawing(void* finish);
