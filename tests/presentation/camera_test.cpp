// The camera: its three regimes per axis at the positions where they switch,
// and that no screen size or position makes a frame reach outside the grid.
#include "presentation/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

struct CameraRow {
  const char* name;
  float px, py;
  int32_t w, h;
  CameraAxis x, y;
  CellSpan columns, rows;  // drawn on a target of w x h
};

void expect_axis(const CameraAxis& got, const CameraAxis& want, const char* axis) {
  SCOPED_TRACE(axis);
  EXPECT_EQ(got.regime, want.regime);
  EXPECT_EQ(got.count, want.count);
  EXPECT_EQ(got.first_cell, want.first_cell);
  EXPECT_EQ(got.first_px, want.first_px);
  EXPECT_EQ(got.figure_px, want.figure_px);
}

TEST(Camera, RegimesAndSpansAtTheirEdges) {
  const CameraRow rows[] = {
      // 144 columns from 0; rows 55..140 at y 0..850 with the figure at (30, 450).
      {"start position",
       30.0f,
       1000.0f,
       1440,
       900,
       {CAMERA_START, 144, 0, 0, 30},
       {CAMERA_FOLLOW, 91, 55, 0, 450},
       {0, 144},
       {0, 86}},
      // Column 228 at x = -4, row 155 at y = -7, the figure at the middle.
      {"following both axes",
       3004.5f,
       2007.0f,
       1440,
       900,
       {CAMERA_FOLLOW, 145, 228, -4, 720},
       {CAMERA_FOLLOW, 91, 155, -7, 450},
       {0, 145},
       {0, 86}},
      // With no offset the extra column lands just past the screen's edge and is trimmed.
      {"start test is strict",
       720.0f,
       450.0f,
       1440,
       900,
       {CAMERA_FOLLOW, 145, 0, 0, 720},
       {CAMERA_FOLLOW, 91, 0, 0, 450},
       {0, 144},
       {0, 86}},
      {"just before following",
       719.9f,
       449.9f,
       1440,
       900,
       {CAMERA_START, 144, 0, 0, 719},
       {CAMERA_START, 90, 0, 0, 449},
       {0, 144},
       {0, 85}},
      // 6470 + 720 + 10 is not past 7200, so the camera still follows.
      {"6470.0 still follows",
       6470.0f,
       1000.0f,
       1440,
       900,
       {CAMERA_FOLLOW, 145, 575, 0, 720},
       {CAMERA_FOLLOW, 91, 55, 0, 450},
       {0, 144},
       {0, 86}},
      {"6470.5 clamps at the end",
       6470.5f,
       1000.0f,
       1440,
       900,
       {CAMERA_END, 144, 576, 0, 710},
       {CAMERA_FOLLOW, 91, 55, 0, 450},
       {0, 144},
       {0, 86}},
      // Rows 390..473 at y 0..830; the figure at 4400 - 4800 + 900.
      {"py 4400 clamps at the bottom",
       30.0f,
       4400.0f,
       1440,
       900,
       {CAMERA_START, 144, 0, 0, 30},
       {CAMERA_END, 89, 390, 0, 500},
       {0, 144},
       {0, 84}},
      {"bottom test adds nothing",
       30.0f,
       4350.0f,
       1440,
       900,
       {CAMERA_START, 144, 0, 0, 30},
       {CAMERA_FOLLOW, 91, 390, 0, 450},
       {0, 144},
       {0, 86}},
      {"py 300 clamps at the top",
       30.0f,
       300.0f,
       1440,
       900,
       {CAMERA_START, 144, 0, 0, 30},
       {CAMERA_START, 90, 0, 0, 300},
       {0, 144},
       {0, 85}},
      // (H/10)/2 = 52: row 200 lands at y = 520 while the figure stands at 525.
      {"1680 x 1050",
       30.0f,
       2000.0f,
       1680,
       1050,
       {CAMERA_START, 168, 0, 0, 30},
       {CAMERA_FOLLOW, 106, 148, 0, 525},
       {0, 168},
       {0, 101}},
      // W/2 = 683 is not a whole number of blocks: the column comes from
      // (px - 683) / 10 in floating point, not from trunc(px) / 10 - 68.
      {"odd screen width",
       3000.0f,
       1000.0f,
       1366,
       768,
       {CAMERA_FOLLOW, 137, 231, 0, 683},
       {CAMERA_FOLLOW, 77, 62, 0, 384},
       {0, 137},
       {0, 72}},
      // A full screen wider than the world: columns past 719 are not drawn.
      {"wider than the world, start",
       30.0f,
       1000.0f,
       7680,
       4320,
       {CAMERA_START, 768, 0, 0, 30},
       {CAMERA_START, 432, 0, 0, 1000},
       {0, 720},
       {0, 427}},
      {"wider than the world, end",
       7000.0f,
       1000.0f,
       7680,
       4320,
       {CAMERA_END, 768, -48, 0, 7480},
       {CAMERA_START, 432, 0, 0, 1000},
       {48, 768},
       {0, 427}},
  };
  for (const CameraRow& row : rows) {
    SCOPED_TRACE(row.name);
    const Camera camera = compute_camera(row.px, row.py, row.w, row.h);
    expect_axis(camera.x, row.x, "x");
    expect_axis(camera.y, row.y, "y");
    const CellSpan columns = visible_columns(camera, row.w);
    const CellSpan screen_rows = visible_rows(camera, row.h);
    EXPECT_EQ(columns.first, row.columns.first);
    EXPECT_EQ(columns.end, row.columns.end);
    EXPECT_EQ(screen_rows.first, row.rows.first);
    EXPECT_EQ(screen_rows.end, row.rows.end);
  }
}

// In the following regime every column comes from the figure's position in
// floating point; the camera's first column plus j must agree with it everywhere.
TEST(Camera, FollowingColumnsMatchTheFloatingPointMapping) {
  for (int32_t w : {1280, 1366, 1440, 1680}) {
    for (float px = w / 2; px + w / 2 + 10 <= 7200; px += 7.3f) {
      const Camera camera = compute_camera(px, 1000.0f, w, 900);
      ASSERT_EQ(camera.x.regime, CAMERA_FOLLOW) << px;
      for (int64_t j : {int64_t{0}, camera.x.count - 1}) {
        const int64_t want = static_cast<int64_t>((px - w / 2) / 10.0 + j);
        ASSERT_EQ(camera.x.first_cell + j, want) << "w " << w << " px " << px << " j " << j;
      }
    }
  }
}

// A damaged save can bring any size and position. Whatever they are, a frame
// draws only cells of the grid, at most the whole world, and only on the target.
TEST(Camera, NoSizeOrPositionReachesOutsideTheGrid) {
  constexpr int32_t BIG = std::numeric_limits<int32_t>::max();
  constexpr int32_t SMALL = std::numeric_limits<int32_t>::min();
  constexpr float HUGE_F = std::numeric_limits<float>::max();
  const float nan = std::nanf("");
  const float inf = std::numeric_limits<float>::infinity();
  struct Damaged {
    const char* name;
    float px, py;
    int32_t w, h;
  } rows[] = {
      {"largest size", 30.0f, 1000.0f, BIG, BIG},
      {"smallest size", 30.0f, 1000.0f, SMALL, SMALL},
      {"zero size", 3000.0f, 2000.0f, 0, 0},
      {"negative size", 3000.0f, 2000.0f, -1440, -900},
      {"huge position", HUGE_F, -HUGE_F, 1440, 900},
      {"NaN position", nan, nan, 1440, 900},
      {"infinite position", inf, -inf, 1440, 900},
      {"huge both", -HUGE_F, HUGE_F, BIG, SMALL},
      {"far but following", 1e9f, 1e9f, SMALL, SMALL},
      {"one pixel", 0.5f, 0.5f, 1, 1},
  };
  for (const Damaged& row : rows) {
    SCOPED_TRACE(row.name);
    const Camera camera = compute_camera(row.px, row.py, row.w, row.h);
    for (int64_t clip : {int64_t{1920}, int64_t{1} << 40}) {
      const CellSpan columns = visible_columns(camera, clip);
      const CellSpan screen_rows = visible_rows(camera, clip);
      ASSERT_LE(columns.first, columns.end);
      ASSERT_LE(columns.end - columns.first, 720);
      ASSERT_LE(screen_rows.end - screen_rows.first, 480);
      if (columns.first < columns.end) {
        EXPECT_GE(camera.x.first_cell + columns.first, 0);
        EXPECT_LT(camera.x.first_cell + columns.end - 1, 720);
        EXPECT_GT(camera.x.first_px + 10 * columns.first + 10, 0);
        EXPECT_LT(camera.x.first_px + 10 * (columns.end - 1), clip);
      }
      if (screen_rows.first < screen_rows.end) {
        EXPECT_GE(camera.y.first_cell + screen_rows.first, 0);
        EXPECT_LT(camera.y.first_cell + screen_rows.end - 1, 480);
        EXPECT_LT(screen_rows.end, camera.y.count - 4);
      }
    }
  }
}

}  // namespace
