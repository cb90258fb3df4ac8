// The camera: which cells of the world a frame shows and where, and where the
// player's figure stands on the screen. Pure arithmetic, no Allegro calls.
#pragma once

#include <cstdint>

// Per axis, the camera is clamped at the world's start, follows the player,
// or is clamped at the world's end.
enum CameraRegime : uint8_t { CAMERA_START, CAMERA_FOLLOW, CAMERA_END };

// One axis of a frame's camera. Screen cell k (k = 0 .. count - 1) is grid
// column (or row) first_cell + k, drawn at screen pixel first_px + 10 k.
// first_cell may lie outside the grid when the screen is wider than the world.
struct CameraAxis {
  CameraRegime regime;
  int64_t count;       // C columns or R rows laid out (R counts the rows under the HUD)
  int64_t first_cell;  // grid column or row of screen cell 0
  int64_t first_px;    // screen pixel of screen cell 0's left or top edge (0 or -offset)
  int32_t figure_px;   // the figure's screen x or y (sx, sy)
};

struct Camera {
  CameraAxis x;
  CameraAxis y;
};

// The cells k in [first, end) of one axis that a frame draws.
struct CellSpan {
  int64_t first;
  int64_t end;
};

// The camera for the figure at world pixels (px, py) on a screen_w x
// screen_h screen, from that one reading. Any size or position (a damaged
// save's huge, negative or NaN values) gives a well-defined result. Any thread.
Camera compute_camera(float px, float py, int32_t screen_w, int32_t screen_h);

// The screen columns a frame draws: those whose grid column lies in 0..719
// and whose 10-pixel box meets screen x 0..clip_w. At most 720. Any thread.
CellSpan visible_columns(const Camera& camera, int64_t clip_w);

// The screen rows a frame draws: rows 0 .. R - 6 (the HUD strip keeps the
// last five) whose grid row lies in 0..479 and whose box meets screen y
// 0..clip_h. At most 480. Any thread.
CellSpan visible_rows(const Camera& camera, int64_t clip_h);
