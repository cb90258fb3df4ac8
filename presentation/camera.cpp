// The camera's three regimes per axis. Positions arrive as floats in world
// pixels and are tested in double precision, the way the player sees them move.
#include "presentation/camera.h"

#include <algorithm>

#include "world/world.h"

// The horizontal axis. The end test looks one block further than the start
// test, so the view switches to the clamped end 10 pixels late.
static CameraAxis horizontal_axis(float px, int32_t screen_w) {
  const double x = px;
  const int32_t half = screen_w / 2;
  const int64_t cols = screen_w / BLOCK_SIZE;
  if (x - half < 0) return {CAMERA_START, cols, 0, 0, saturate_to_int(x)};
  if (x + half + BLOCK_SIZE > WORLD_WIDTH_PX) {
    return {CAMERA_END, cols, WORLD_COLS - cols, 0, saturate_to_int(x - WORLD_WIDTH_PX + screen_w)};
  }
  // Following: the first column is taken in floating point; with x - half not
  // negative, trunc(a + j) equals trunc(a) + j for every column in the grid.
  // The cells shift by the figure's whole pixels only, never by its fraction.
  const int64_t first = saturate_to_int((x - half) / BLOCK_SIZE);
  const int64_t offset = saturate_to_int(x) % BLOCK_SIZE;
  return {CAMERA_FOLLOW, cols + 1, first, -offset, half};
}

// The vertical axis: the end regime lays out one row fewer, and the
// following regime counts rows in whole pixels from the figure's top.
static CameraAxis vertical_axis(float py, int32_t screen_h) {
  const double y = py;
  const int32_t half = screen_h / 2;
  const int64_t rows = screen_h / BLOCK_SIZE;
  if (y - half < 0) return {CAMERA_START, rows, 0, 0, saturate_to_int(y)};
  if (y + half > WORLD_HEIGHT_PX) {
    return {CAMERA_END, rows - 1, WORLD_ROWS - rows, 0,
            saturate_to_int(y - WORLD_HEIGHT_PX + screen_h)};
  }
  const int64_t top = saturate_to_int(y);
  return {CAMERA_FOLLOW, rows + 1, top / BLOCK_SIZE - rows / 2, -(top % BLOCK_SIZE), half};
}

Camera compute_camera(float px, float py, int32_t screen_w, int32_t screen_h) {
  return {horizontal_axis(px, screen_w), vertical_axis(py, screen_h)};
}

// Rounds a quotient toward minus infinity (the divisor is positive).
static int64_t floor_div(int64_t n, int64_t d) { return n / d - (n % d != 0 && n < 0); }

// Screen cells k < limit that lie in the grid and meet screen pixels 0..clip_px.
static CellSpan span_of(const CameraAxis& axis, int64_t limit, int64_t grid_cells,
                        int64_t clip_px) {
  int64_t first = std::max<int64_t>(0, -axis.first_cell);
  int64_t end = std::min<int64_t>(limit, grid_cells - axis.first_cell);
  // Cell k covers first_px + 10k .. +10; keep it when that meets 0..clip_px.
  first = std::max(first, floor_div(-axis.first_px, BLOCK_SIZE));
  end = std::min(end, floor_div(clip_px - axis.first_px - 1, BLOCK_SIZE) + 1);
  if (end < first) end = first;
  return {first, end};
}

CellSpan visible_columns(const Camera& camera, int64_t clip_w) {
  return span_of(camera.x, camera.x.count, WORLD_COLS, clip_w);
}

CellSpan visible_rows(const Camera& camera, int64_t clip_h) {
  // The last five rows laid out belong to the HUD strip and are not drawn.
  return span_of(camera.y, camera.y.count - 5, WORLD_ROWS, clip_h);
}
