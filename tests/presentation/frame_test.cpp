// Whole frames drawn the fast way (the terrain picture) against the plain way
// (every cell its own image, straight from the camera's tables), pixel for pixel.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "presentation/drawing_fixture.h"
#include "presentation/hud.h"
#include "presentation/plain_frame.h"
#include "presentation/render_thread.h"
#include "world/terrain.h"

namespace {

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    start_allegro_without_display();
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    font = load_test_font();
    ASSERT_NE(font, nullptr);
    set_up_frame_scene(scene, font, nullptr, 3840);
  }

  void TearDown() override {
    tear_down_frame_scene(scene);
    al_destroy_font(font);
  }

  void set_view(float px, float py, int32_t w, int32_t h) { set_scene_view(scene, px, py, w, h); }

  // Draws the frame both ways on a target of w x h; returns differing pixels.
  int compare_frames(int w, int h, std::string& first) {
    ALLEGRO_BITMAP* plain = make_canvas(w, h, {1, 2, 3});
    draw_plain_frame(scene.args);
    ALLEGRO_BITMAP* fast = make_canvas(w, h, {1, 2, 3});
    draw_frame(scene.state, scene.args);
    const int mismatches = count_mismatches(plain, fast, first);
    al_destroy_bitmap(plain);
    al_destroy_bitmap(fast);
    return mismatches;
  }

  ALLEGRO_FONT* font = nullptr;
  FrameScene scene;
};

TEST_F(FrameTest, PictureMatchesCellByCellDrawing) {
  struct View {
    const char* name;
    float px, py;
    int32_t w, h;  // the player's screen size
    int target_w, target_h;
  } views[] = {
      {"start position", 30.0f, 1000.0f, 1440, 900, 1440, 900},
      {"following both axes", 3004.5f, 2007.0f, 1440, 900, 1440, 900},
      {"left and top edges", 0.0f, 0.0f, 1440, 900, 1440, 900},
      {"right and bottom edges", 7190.0f, 4780.0f, 1440, 900, 1440, 900},
      {"6470.0 still follows", 6470.0f, 3333.3f, 1440, 900, 1440, 900},
      {"6470.5 clamps", 6470.5f, 3333.3f, 1440, 900, 1440, 900},
      {"py 4400 leaves a black band", 5000.0f, 4400.0f, 1440, 900, 1440, 900},
      {"1680 x 1050 off the block grid", 4321.7f, 2000.9f, 1680, 1050, 1680, 1050},
      {"odd size", 3000.0f, 1234.0f, 1366, 768, 1366, 768},
      {"2560 x 1440 following", 3333.3f, 2345.6f, 2560, 1440, 2560, 1440},
      {"2560 x 1440 left and top edges", 0.0f, 0.0f, 2560, 1440, 2560, 1440},
      {"2560 x 1440 right edge, following down", 7199.0f, 2001.0f, 2560, 1440, 2560, 1440},
      {"3840 x 2160 following", 3841.0f, 2403.0f, 3840, 2160, 3840, 2160},
      {"3840 x 2160 right and bottom edges", 7100.0f, 4700.0f, 3840, 2160, 3840, 2160},
      // A load brought a smaller screen than the display: the cells stop at
      // the stored size while the display shows past it.
      {"stored screen smaller than the display", 3000.0f, 2000.0f, 640, 480, 1440, 900},
      {"stored screen larger than the display", 3007.0f, 2003.0f, 3840, 2160, 1440, 900},
  };
  for (const View& view : views) {
    SCOPED_TRACE(view.name);
    set_view(view.px, view.py, view.w, view.h);
    std::string first;
    EXPECT_EQ(compare_frames(view.target_w, view.target_h, first), 0) << "first at " << first;
  }
}

TEST_F(FrameTest, DigsShowOnTheNextFrame) {
  set_view(30.0f, 1000.0f, 1440, 900);
  std::string first;
  ASSERT_EQ(compare_frames(1440, 900, first), 0) << "first at " << first;
  // Two digs far apart at the start position: column 11, row 60 at (110, 50)
  // and column 140, row 138 at (1400, 830).
  const struct { int column, row, x, y; } digs[] = {{11, 60, 110, 50}, {140, 138, 1400, 830}};
  for (const auto& dig : digs) {
    ASSERT_NE(find_cell(scene.world, dig.column, dig.row)->type, BLOCK_AIR);
    put_cell(scene.world, dig.column, dig.row, scene.block_types[BLOCK_AIR]);
  }
  ALLEGRO_BITMAP* fast = make_canvas(1440, 900, {1, 2, 3});
  draw_frame(scene.state, scene.args);
  const BlockColour air = block_colour(BLOCK_AIR);
  for (const auto& dig : digs) {
    EXPECT_EQ(pixel_at(fast, dig.x + 5, dig.y + 5), (Rgb{air.r, air.g, air.b})) << dig.column;
  }
  al_destroy_bitmap(fast);
  EXPECT_EQ(compare_frames(1440, 900, first), 0) << "first at " << first;
  // More writes between two frames than the world remembers, then a whole
  // new terrain: the picture reads every cell again.
  for (int column = 0; column < CHANGE_LOG_SIZE + 36; ++column)
    put_cell(scene.world, column, 100, scene.block_types[BLOCK_GOLD]);
  EXPECT_EQ(compare_frames(1440, 900, first), 0) << "after many writes, first at " << first;
  srand(12345);
  generate_terrain(scene.world, scene.block_types, c_library_draws());
  EXPECT_EQ(compare_frames(1440, 900, first), 0) << "after a new terrain, first at " << first;
}

// The start frame at 1440 x 900 where the figures, the HUD and the terrain meet.
TEST_F(FrameTest, StartFrameShowsSkyGrassHudAndPlayer) {
  for (int column = 0; column < WORLD_COLS; ++column) {
    for (int row = 0; row < WORLD_ROWS; ++row) {
      put_cell(scene.world, column, row, scene.block_types[row < 100 ? BLOCK_AIR : BLOCK_GRASS]);
    }
  }
  for (Enemy& enemy : scene.enemies) enemy.screen_y = -100;  // out of sight
  set_view(30.0f, 1000.0f, 1440, 900);
  ALLEGRO_BITMAP* frame = make_canvas(1440, 900, {1, 2, 3});
  draw_frame(scene.state, scene.args);
  const BlockColour sky = block_colour(BLOCK_AIR), grass = block_colour(BLOCK_GRASS);
  const BlockColour dirt = block_colour(BLOCK_DIRT);
  struct Probe {
    const char* name;
    int x, y;
    Rgb want;
  } probes[] = {
      {"sky, row 99 at y 440", 700, 449, {sky.r, sky.g, sky.b}},
      {"grass, row 100 at y 450", 700, 450, {grass.r, grass.g, grass.b}},
      {"teal player", 30, 450, {0, 125, 125}},
      {"player's last pixel", 39, 469, {0, 125, 125}},
      {"beside the player", 40, 450, {grass.r, grass.g, grass.b}},
      {"bar", 700, 850, {0, 0, 0}},
      {"black below the bar", 700, 870, {0, 0, 0}},
      {"Load button", 1400, 875, {165, 165, 165}},
      {"Save button", 1340, 875, {165, 165, 165}},
      {"Dirt marker", 138, 862, {dirt.r, dirt.g, dirt.b}},
  };
  for (const Probe& probe : probes) {
    SCOPED_TRACE(probe.name);
    EXPECT_EQ(pixel_at(frame, probe.x, probe.y), probe.want);
  }
  al_destroy_bitmap(frame);
}

}  // namespace

namespace {

// A memory bitmap cannot take the framebuffer blit: the frame draws the
// terrain instead and says so once, not once per frame.
TEST_F(FrameTest, DrawingWithoutTheBlitIsSaidOnce) {
  set_view(3004.5f, 2007.0f, 1440, 900);
  ALLEGRO_BITMAP* frame = make_canvas(1440, 900, {1, 2, 3});
  testing::internal::CaptureStdout();
  for (int i = 0; i < 3; ++i) draw_frame(scene.state, scene.args);
  const std::string said = testing::internal::GetCapturedStdout();
  al_destroy_bitmap(frame);
  const std::string line =
      "Drawing the terrain without the framebuffer blit: the frame is not drawn on the "
      "display's backbuffer.\n";
  EXPECT_EQ(said, line);
}

}  // namespace
