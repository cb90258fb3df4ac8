// The terrain picture: the world at one pixel per cell, kept up to date from
// the cells and drawn scaled by 10, so a frame draws its terrain in one call.
// Render thread only.
#pragma once

#include <allegro5/allegro.h>

#include <cstdint>
#include <vector>

#include "presentation/terrain_layout.h"
#include "world/world.h"

// One picture pixel in ABGR_8888_LE byte order: R, G, B, A.
struct PicturePixel {
  uint8_t r, g, b, a;
};

// The colours of the few images a world holds, each read from its image once:
// reading a pixel of a video bitmap is a trip through the driver, too dear for
// every frame after a dig. Forgotten whenever every cell is compared again
// (the first time and after a load), so an image made anew is read anew.
struct ImageColours {
  ALLEGRO_BITMAP* images[16];
  PicturePixel colours[16];
  int used;
};

// The render thread's copy of the terrain. Every block image is one colour, so
// a cell drawn at 10 x 10 from its image and a picture pixel scaled by 10 with
// nearest filtering give the same pixels. The picture is opaque throughout.
struct TerrainPicture {
  ALLEGRO_BITMAP* bitmap;              // 720 x 480; null until first refreshed
  uint32_t version;                    // the world.version the bitmap shows
  bool painted;                        // the bitmap holds the cells of `version`
  std::vector<ALLEGRO_BITMAP*> shown;  // each cell's image as painted, column-major
  std::vector<ALLEGRO_BITMAP*> cells;  // scratch: each cell's image as the world has it now
  int32_t sky_rows;                    // picture rows from the top that are all sky_colour
  ALLEGRO_COLOR sky_colour;            // their one colour, exactly as the picture holds it
  ALLEGRO_BITMAP* sky_image;           // the image of the top-left cell, the sky's
  std::vector<int32_t> sky_runs;       // each column's cells of sky_image down from the top
  PixelRect repainted;   // cells repainted since the frame last took them; w 0 when none
  ImageColours colours;  // the colours of the images painted so far
  ALLEGRO_SHADER* copy_shader;  // draws the picture by sampling alone; null if none
  bool shader_tried;            // copy_shader has been asked for on this display
};

// Repaints the cells that changed since the last refresh (all of them the
// first time); reads the cells under world.guard (shared) and makes the
// bitmap for the calling thread's display. Render thread only.
void refresh_terrain_picture(TerrainPicture& picture, const World& world);

// Clears to black the parts of the current target that `layout` leaves
// uncovered, and resets the target's clipping. Render thread only.
void clear_outside_terrain(const TerrainLayout& layout);

// Draws the pieces of `layout` from the picture onto the current target,
// stretched with the picture's nearest filtering and without blending: the
// drawing for targets the framebuffer blit cannot reach. On a display with
// shaders the pixels are the picture's, sampled and nothing more: the
// library's own shader would multiply each by the white tint, the same
// pixels for more work, which software drawing (the browser's WebGL) pays for
// on every pixel of the terrain. Render thread only.
void draw_terrain(TerrainPicture& picture, const TerrainLayout& layout);

// Destroys the picture's bitmap and shader. Render thread, on its way out.
void release_terrain_picture(TerrainPicture& picture);
