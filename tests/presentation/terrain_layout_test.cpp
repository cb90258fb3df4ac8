// The terrain's layout checked pixel by pixel against the camera's own rule:
// screen pixel x shows column first_cell + floor((x - first_px) / 10), and
// every pixel of the target is either filled by exactly one piece or cleared
// by exactly one rectangle.
#include "presentation/terrain_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct LayoutView {
  const char* name;
  float px, py;
  int32_t w, h;                // the player's screen size, which the camera uses
  int32_t target_w, target_h;  // the surface drawn on
};

// The cell a screen pixel shows along one axis, or -1 where the frame draws
// none: outside the grid, past the cells laid out, or in the HUD's rows.
int64_t reference_cell(const CameraAxis& axis, int64_t drawn_cells, int64_t grid_cells,
                       int64_t px) {
  const int64_t k = static_cast<int64_t>(std::floor((px - axis.first_px) / 10.0));
  const int64_t cell = axis.first_cell + k;
  if (k < 0 || k >= drawn_cells || cell < 0 || cell >= grid_cells) return -1;
  return cell;
}

// The picture pixel nearest filtering takes for screen pixel `px` of a piece:
// the one under the pixel's centre.
int64_t sampled_cell(int32_t from, int32_t from_len, int32_t to, int32_t to_len, int64_t px) {
  return from + static_cast<int64_t>(std::floor((px + 0.5 - to) * from_len / to_len));
}

bool inside(const PixelRect& r, int32_t x, int32_t y) {
  return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

// Checks one view; returns a description of the first fault, or "".
// With sky_rows, the pieces are cut below the picture's first sky_rows rows,
// and the pixels of those rows must be left for the sky's clear, each once.
std::string check_layout(const LayoutView& view, int32_t sky_rows = 0) {
  const Camera camera = compute_camera(view.px, view.py, view.w, view.h);
  const TerrainLayout full = lay_out_terrain(camera, view.target_w, view.target_h);
  const TerrainLayout layout = skip_picture_rows(full, sky_rows);
  const int64_t w = view.target_w, h = view.target_h;
  std::vector<int64_t> column_of(w), row_of(h);
  for (int64_t x = 0; x < w; ++x) column_of[x] = reference_cell(camera.x, camera.x.count, 720, x);
  for (int64_t y = 0; y < h; ++y) row_of[y] = reference_cell(camera.y, camera.y.count - 5, 480, y);
  std::vector<uint8_t> hits(static_cast<size_t>(w * h), 0);
  for (int p = 0; p < layout.piece_count; ++p) {
    const TerrainPiece& piece = layout.pieces[p];
    const bool whole = piece.to.w == 10 * piece.from.w && piece.to.h == 10 * piece.from.h;
    const bool cut = piece.from.w == 1 || piece.from.h == 1;
    if (!whole && !cut) return "piece " + std::to_string(p) + " is neither whole nor one cell";
    if (!inside(layout.covered, piece.to.x, piece.to.y))
      return "piece " + std::to_string(p) + " starts outside the covered rectangle";
    if (piece.world.w != piece.to.w || piece.world.h != piece.to.h)
      return "piece " + std::to_string(p) + " copies world pixels of another size";
    for (int32_t y = piece.to.y; y < piece.to.y + piece.to.h; ++y) {
      const int64_t row = sampled_cell(piece.from.y, piece.from.h, piece.to.y, piece.to.h, y);
      for (int32_t x = piece.to.x; x < piece.to.x + piece.to.w; ++x) {
        if (x < 0 || y < 0 || x >= w || y >= h)
          return "piece " + std::to_string(p) + " reaches off the target";
        const int64_t column = sampled_cell(piece.from.x, piece.from.w, piece.to.x, piece.to.w, x);
        if (column != column_of[x] || row != row_of[y])
          return "pixel " + std::to_string(x) + "," + std::to_string(y) + " shows cell " +
                 std::to_string(column) + "," + std::to_string(row);
        // The same pixel copied from the world at full size, 10 pixels a cell.
        const int64_t world_x = piece.world.x + (x - piece.to.x);
        const int64_t world_y = piece.world.y + (y - piece.to.y);
        if (world_x < 0 || world_y < 0 || world_x / 10 != column || world_y / 10 != row ||
            world_x % 10 != (x - camera.x.first_px) % 10 ||
            world_y % 10 != (y - camera.y.first_px) % 10)
          return "pixel " + std::to_string(x) + "," + std::to_string(y) + " copies world pixel " +
                 std::to_string(world_x) + "," + std::to_string(world_y);
        ++hits[y * w + x];
      }
    }
  }
  for (int c = 0; c < layout.clear_count; ++c) {
    const PixelRect& r = layout.clears[c];
    for (int32_t y = std::max(r.y, 0); y < std::min<int64_t>(r.y + r.h, h); ++y)
      for (int32_t x = std::max(r.x, 0); x < std::min<int64_t>(r.x + r.w, w); ++x)
        hits[y * w + x] += 2;
    if (r.x < 0 || r.y < 0 || r.x + r.w > w || r.y + r.h > h)
      return "clear " + std::to_string(c) + " reaches off the target";
  }
  const PixelRect sky_rect = screen_above_row(full, sky_rows);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const bool drawn = column_of[x] >= 0 && row_of[y] >= 0;
      const bool sky = drawn && row_of[y] < sky_rows;
      if (hits[y * w + x] != (sky ? 0 : drawn ? 1 : 2))
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + " filled " +
               std::to_string(hits[y * w + x]) + " (1 per piece, 2 per clear, none in the sky)";
      if (inside(sky_rect, x, y) != sky)
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + (sky ? " is" : " is not") +
               " sky but the sky's rectangle says otherwise";
    }
  }
  return "";
}

TEST(TerrainLayout, EveryPixelShowsItsCellOrIsClearedOnce) {
  const LayoutView views[] = {
      {"1440 start position", 30.0f, 1000.0f, 1440, 900, 1440, 900},
      {"1440 following both axes, cut cells on all sides", 3004.5f, 2007.0f, 1440, 900, 1440, 900},
      {"1440 py 4400 leaves a band above the HUD", 5000.0f, 4400.0f, 1440, 900, 1440, 900},
      {"1680 off the block grid", 4321.7f, 2000.9f, 1680, 1050, 1680, 1050},
      {"1680 right and bottom edges", 7190.0f, 4780.0f, 1680, 1050, 1680, 1050},
      {"2560 left and top edges", 0.0f, 0.0f, 2560, 1440, 2560, 1440},
      {"2560 following", 3333.3f, 2345.6f, 2560, 1440, 2560, 1440},
      {"2560 right edge, following down", 7199.0f, 2001.0f, 2560, 1440, 2560, 1440},
      {"3840 following", 3841.0f, 2403.0f, 3840, 2160, 3840, 2160},
      {"3840 corner at the world's end", 7100.0f, 4700.0f, 3840, 2160, 3840, 2160},
      {"3840 start corner", 5.0f, 5.0f, 3840, 2160, 3840, 2160},
      {"odd size", 3000.0f, 1234.0f, 1366, 768, 1366, 768},
      {"stored screen smaller than the target", 3007.0f, 2003.0f, 640, 480, 1440, 900},
      {"stored screen larger than the target", 3007.0f, 2003.0f, 3840, 2160, 1440, 900},
      {"stored screen wider than the world", 3600.0f, 2003.0f, 7680, 900, 7680, 900},
      {"target narrower than one cell", 3004.5f, 2007.0f, 1440, 900, 7, 3},
      {"no target", 3004.5f, 2007.0f, 1440, 900, 0, 0},
  };
  for (const LayoutView& view : views) {
    SCOPED_TRACE(view.name);
    // No sky, a generated world's sky, and a world that is sky all through.
    for (int32_t sky_rows : {0, 121, 480}) {
      SCOPED_TRACE(sky_rows);
      EXPECT_EQ(check_layout(view, sky_rows), "");
    }
  }
}

// Where the following view's cut cells and the band above the HUD go, in numbers.
TEST(TerrainLayout, CutCellsAndBandsAtOneView) {
  // Following at 1440 x 900: columns 228.. from x = -4, rows 155.. from y = -7,
  // 86 rows drawn, so the terrain ends at y = -7 + 860 = 853 under the bar.
  const TerrainLayout layout =
      lay_out_terrain(compute_camera(3004.5f, 2007.0f, 1440, 900), 1440, 900);
  EXPECT_EQ(layout.covered.x, 0);
  EXPECT_EQ(layout.covered.y, 0);
  EXPECT_EQ(layout.covered.w, 1440);
  EXPECT_EQ(layout.covered.h, 853);
  ASSERT_EQ(layout.piece_count, 6);  // cut first column, whole, cut last; cut first row, whole
  const TerrainPiece& corner = layout.pieces[0];
  EXPECT_EQ(corner.from.x, 228);
  EXPECT_EQ(corner.from.y, 155);
  EXPECT_EQ(corner.to.w, 6);
  EXPECT_EQ(corner.to.h, 3);
  ASSERT_EQ(layout.clear_count, 1);  // only the strip under the terrain
  EXPECT_EQ(layout.clears[0].y, 853);
  EXPECT_EQ(layout.clears[0].h, 47);
  EXPECT_EQ(rows_from_bottom(layout.clears[0], 900), 0);
  EXPECT_EQ(rows_from_bottom(corner.to, 900), 897);
}

}  // namespace

// An image placed partly or wholly off its target keeps only what lands on it,
// the same pixels on both sides, even from positions near the 32-bit limits.
TEST(TerrainLayout, ImagesPlacedOnTheTargetAreCutToIt) {
  struct Case {
    const char* name;
    int64_t x, y;
    int32_t w, h;
    PixelRect from, to;
  };
  const Case cases[] = {
      {"inside", 0, 850, 1440, 10, {0, 0, 1440, 10}, {0, 850, 1440, 10}},
      {"past the right edge", 100, 850, 1440, 10, {0, 0, 1340, 10}, {100, 850, 1340, 10}},
      {"past the bottom", 0, 895, 1440, 10, {0, 0, 1440, 5}, {0, 895, 1440, 5}},
      {"above the top", 0, -4, 1440, 10, {0, 4, 1440, 6}, {0, 0, 1440, 6}},
      {"left of the left edge", -30, 20, 40, 40, {30, 0, 10, 40}, {0, 20, 10, 40}},
      {"below the target", 0, 900, 1440, 10, {}, {}},
      {"far above", 0, int64_t{INT32_MIN} - 50, 1440, 10, {}, {}},
      {"far below", 0, int64_t{INT32_MAX} - 50, 1440, 10, {}, {}},
      {"no pixels", 10, 10, 0, 10, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlacedImage placed = place_on_target(c.x, c.y, c.w, c.h, 1440, 900);
    const PixelRect got[2] = {placed.from, placed.to};
    const PixelRect want[2] = {c.from, c.to};
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(got[i].x, want[i].x);
      EXPECT_EQ(got[i].y, want[i].y);
      EXPECT_EQ(got[i].w, want[i].w);
      EXPECT_EQ(got[i].h, want[i].h);
    }
  }
}

// Sky rows are left out of the copy only down to a given screen row: those
// whose screen reaches lower stay in it.
TEST(TerrainLayout, SkyRowsEndAboveTheGivenScreenRow) {
  // Following at 1440 x 900: picture row 155 starts at y = -7, so row r ends
  // at y = 3 + 10 (r - 155); the last row drawn, 240, ends at 853.
  const TerrainLayout layout =
      lay_out_terrain(compute_camera(3004.5f, 2007.0f, 1440, 900), 1440, 900);
  struct Case {
    int32_t rows;
    int64_t bottom_px;
    int32_t kept;
  };
  const Case cases[] = {
      {121, 850, 121},  // rows above the view show nothing
      {200, 850, 200},  // ends at 443
      {480, 850, 240},  // row 240 ends at 843, row 241 at 853
      {480, 853, 480},  // every row in view ends by 853
      {480, -100, 155},  // none of the rows in view
      {0, 850, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows above " + std::to_string(c.bottom_px));
    const int32_t kept = rows_ending_above(layout, c.rows, c.bottom_px);
    EXPECT_EQ(kept, c.kept);
    const PixelRect above = screen_above_row(layout, kept);
    EXPECT_LE(above.y + above.h, std::max<int64_t>(c.bottom_px, 0));
  }
}
