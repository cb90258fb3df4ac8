// Where a frame's terrain goes on the screen: which rectangles of the terrain
// picture are stretched onto which screen rectangles, and which parts of the
// screen the terrain leaves to be cleared. Pure arithmetic, no Allegro or GL.
#pragma once

#include <cstdint>

#include "presentation/camera.h"

// A rectangle of pixels, x to the right and y downward from its top-left corner.
struct PixelRect {
  int32_t x, y;
  int32_t w, h;
};

// One copy: the picture pixels `from` (one per cell) stretched onto the screen
// pixels `to` with nearest filtering. Either `to` is exactly 10 times `from`
// (whole cells), or `from` is one pixel wide or high (a cell the screen's edge
// cuts). `world` is the same copy from the world drawn at full size, 10 pixels
// a cell: the world pixels `to` shows, pixel for pixel.
struct TerrainPiece {
  PixelRect from;
  PixelRect to;
  PixelRect world;
};

// A frame's terrain: up to three pieces per axis (a cut first cell, the whole
// cells, a cut last cell), their product on the screen, and the screen outside it.
struct TerrainLayout {
  PixelRect covered;  // the screen pixels the terrain fills; w or h 0 when it fills none
  int piece_count;
  TerrainPiece pieces[9];
  int clear_count;
  PixelRect clears[4];  // the rest of the screen, no two overlapping
};

// The terrain of `camera` on a screen_w x screen_h target, cells cut to the
// target and to the rows above the HUD strip, as visible_columns and
// visible_rows choose them. Any thread.
TerrainLayout lay_out_terrain(const Camera& camera, int32_t screen_w, int32_t screen_h);

// `layout` without the picture rows above `first_row`: pieces lose those
// rows, and pieces wholly above them go. The screen they covered is left for
// the caller to fill with those rows' one colour. Any thread.
TerrainLayout skip_picture_rows(const TerrainLayout& layout, int32_t first_row);

// The screen rectangle, within the terrain, that shows the picture rows above
// `first_row`: the top of `covered`, as wide as it; no rows where none show. Any thread.
PixelRect screen_above_row(const TerrainLayout& layout, int32_t first_row);

// An image's part that lands on a target: `from` in the image's own pixels,
// `to` the same size on the target; both w 0 when none of it does.
struct PlacedImage {
  PixelRect from;
  PixelRect to;
};

// The part of a w x h image, its top-left corner at (x, y), that lands on a
// target_w x target_h target. Positions far off the target do not overflow.
// Any thread.
PlacedImage place_on_target(int64_t x, int64_t y, int32_t w, int32_t h, int32_t target_w,
                            int32_t target_h);

// How many of the picture's first `rows` rows can be left out of `layout`'s
// pieces (see skip_picture_rows) with the screen they would show ending at or
// above screen row `bottom_px`: `rows`, or fewer where the last of them reach
// lower. Any thread.
int32_t rows_ending_above(const TerrainLayout& layout, int32_t rows, int64_t bottom_px);

// The bottom row of `rect` counted upward from the bottom of a surface
// surface_h pixels high, the way OpenGL numbers rows. Any thread.
int32_t rows_from_bottom(const PixelRect& rect, int32_t surface_h);
