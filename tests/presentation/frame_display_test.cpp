// Whole frames on a real OpenGL display (needs an X server, e.g. Xvfb): the
// terrain copied onto the backbuffer by the framebuffer blit from the world at
// full size, stretched from the picture where that is not made, and drawn
// where the blit is not taken, against the cell-by-cell reference, read back from
// the backbuffer at every screen size players have.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "presentation/drawing_fixture.h"
#include "presentation/plain_frame.h"
#include "presentation/render_thread.h"

namespace {

struct DisplayView {
  const char* name;
  float px, py;
  int32_t w, h;  // the player's screen size; 0 x 0 for the display's own
};

// One display of w x h with a scene whose images are all video bitmaps of it.
class FrameOnDisplay {
 public:
  bool open(int w, int h) {
    start_allegro_without_display();
    al_set_new_display_flags(ALLEGRO_OPENGL);
    display = al_create_display(w, h);
    if (!display) return false;
    al_set_new_bitmap_flags(ALLEGRO_VIDEO_BITMAP);
    font = load_test_font();
    if (!font) return false;
    set_up_frame_scene(scene, font, display, w);
    scene_ready = true;
    al_set_target_backbuffer(display);
    return true;
  }

  ~FrameOnDisplay() {
    if (!display) return;
    if (scene_ready) tear_down_frame_scene(scene);
    if (font) al_destroy_font(font);
    al_destroy_display(display);
  }

  // Draws the view both ways on the backbuffer; returns differing pixels.
  long compare(const DisplayView& view, std::string& first) {
    const int w = al_get_display_width(display), h = al_get_display_height(display);
    set_scene_view(scene, view.px, view.py, view.w ? view.w : w, view.h ? view.h : h);
    al_clear_to_color(al_map_rgb(1, 2, 3));
    al_hold_bitmap_drawing(true);
    draw_plain_frame(scene.args);
    al_hold_bitmap_drawing(false);
    const std::vector<uint32_t> plain = read_backbuffer(display);
    al_clear_to_color(al_map_rgb(1, 2, 3));
    draw_frame(scene.state, scene.args);
    const std::vector<uint32_t> fast = read_backbuffer(display);
    return count_differences(plain, fast, w, first);
  }

  ALLEGRO_DISPLAY* display = nullptr;
  ALLEGRO_FONT* font = nullptr;
  bool scene_ready = false;
  FrameScene scene;
};

// Makes world rows 0 to rows - 1 open Air, one colour, like a generated sky.
void open_sky(FrameScene& scene, int rows) {
  for (int column = 0; column < WORLD_COLS; ++column)
    for (int row = 0; row < rows; ++row)
      put_cell(scene.world, column, row, scene.block_types[BLOCK_AIR]);
}

// Views that show much of a 121-row sky, which the frame clears to the sky's
// colour, copying only the rows below it.
constexpr DisplayView SKY_VIEWS[] = {
    {"start position under the sky", 30.0f, 1000.0f, 0, 0},
    {"left and top edges under the sky", 0.0f, 0.0f, 0, 0},
    {"following, the sky's last row cut", 3004.5f, 1203.0f, 0, 0},
};

struct ScreenSize {
  int w, h;
};

void PrintTo(const ScreenSize& size, std::ostream* out) { *out << size.w << " x " << size.h; }

// One display per size, each in its own test, so a failure names its size.
class BlitAtSize : public ::testing::TestWithParam<ScreenSize> {};

// Each size at its start position, following with cells cut on every side,
// and at the world's four edges, where the terrain leaves black to clear;
// then some of them stretched from the picture, as where the world at full
// size cannot be made.
TEST_P(BlitAtSize, MatchesCellByCellDrawing) {
  const DisplayView views[] = {
      {"start position", 30.0f, 1000.0f, 0, 0},
      {"following, cut cells on every side", 3004.5f, 2007.0f, 0, 0},
      {"left and top edges", 0.0f, 0.0f, 0, 0},
      {"right and bottom edges", 7190.0f, 4780.0f, 0, 0},
      {"py 4400 leaves a black band", 5000.0f, 4400.0f, 0, 0},
      {"stored screen smaller than the display", 3007.0f, 2003.0f, 640, 480},
      {"stored screen larger than the display", 3007.0f, 2003.0f, GetParam().w + 300,
       GetParam().h + 30},
  };
  FrameOnDisplay frame;
  ASSERT_TRUE(frame.open(GetParam().w, GetParam().h));
  for (const DisplayView& view : views) {
    SCOPED_TRACE(view.name);
    std::string first;
    EXPECT_EQ(frame.compare(view, first), 0) << "first at " << first;
    EXPECT_EQ(frame.scene.state.terrain_path, TERRAIN_BLIT);
    EXPECT_NE(frame.scene.state.blit.world.fbo, 0u) << "copied from the picture instead";
  }
  EXPECT_NE(frame.scene.state.blit.black.fbo, 0u) << "the black around the terrain was drawn";
  EXPECT_NE(frame.scene.state.blit.bar.fbo, 0u) << "the HUD's bar was drawn";
  open_sky(frame.scene, 121);
  for (const DisplayView& view : SKY_VIEWS) {
    SCOPED_TRACE(view.name);
    std::string first;
    EXPECT_EQ(frame.compare(view, first), 0) << "first at " << first;
    EXPECT_EQ(frame.scene.state.terrain.sky_rows, 121);
  }
  release_gl_blit(frame.scene.state.blit);
  for (const DisplayView& view : {views[1], views[3], SKY_VIEWS[2]}) {
    SCOPED_TRACE(std::string("stretched from the picture: ") + view.name);
    std::string first;
    EXPECT_EQ(frame.compare(view, first), 0) << "first at " << first;
  }
}

INSTANTIATE_TEST_SUITE_P(PlayersScreens, BlitAtSize,
                         ::testing::Values(ScreenSize{1440, 900}, ScreenSize{1680, 1050},
                                           ScreenSize{2560, 1440}, ScreenSize{3840, 2160}),
                         [](const ::testing::TestParamInfo<ScreenSize>& size) {
                           return std::to_string(size.param.w) + "x" + std::to_string(size.param.h);
                         });

// The HUD's bar is copied as its image shows it, colour and all; a bar that
// is not wholly opaque is drawn, blended, instead.
TEST(FrameOnDisplay, TheBarIsCopiedOnlyWhenOpaque) {
  const DisplayView views[] = {
      {"following", 3004.5f, 2007.0f, 0, 0},
      {"bar partly below the display", 3004.5f, 2007.0f, 1440, 905},
  };
  for (const bool opaque : {true, false}) {
    SCOPED_TRACE(opaque ? "opaque" : "translucent");
    FrameOnDisplay frame;
    ASSERT_TRUE(frame.open(1440, 900));
    al_destroy_bitmap(frame.scene.bar);
    frame.scene.bar = al_create_bitmap(1400, 10);
    al_set_target_bitmap(frame.scene.bar);
    al_clear_to_color(opaque ? al_map_rgb(30, 60, 90) : al_map_rgba(15, 30, 45, 128));
    al_set_target_backbuffer(frame.display);
    frame.scene.args.hud_bar_image = frame.scene.bar;
    for (const DisplayView& view : views) {
      SCOPED_TRACE(view.name);
      std::string first;
      EXPECT_EQ(frame.compare(view, first), 0) << "first at " << first;
    }
    EXPECT_EQ(frame.scene.state.blit.bar.fbo != 0, opaque);
  }
}

// A dig reaches the world at full size: the next blitted frame shows it.
TEST(FrameOnDisplay, BlitShowsADigOnTheNextFrame) {
  FrameOnDisplay frame;
  ASSERT_TRUE(frame.open(1440, 900));
  const DisplayView view = {"start position", 30.0f, 1000.0f, 0, 0};
  std::string first;
  ASSERT_EQ(frame.compare(view, first), 0) << "first at " << first;
  // Column 11, row 60 lies at (110, 50) in the start view.
  put_cell(frame.scene.world, 11, 60, frame.scene.block_types[BLOCK_AIR]);
  EXPECT_EQ(frame.compare(view, first), 0) << "first at " << first;
  EXPECT_EQ(frame.scene.state.terrain_path, TERRAIN_BLIT);
}

// The drawing that stands in where the blit is missing, on the same display.
TEST(FrameOnDisplay, DrawingWithoutTheBlitMatchesToo) {
  FrameOnDisplay frame;
  ASSERT_TRUE(frame.open(2560, 1440));
  frame.scene.state.terrain_path = TERRAIN_DRAW;
  const DisplayView views[] = {
      {"following", 3004.5f, 2007.0f, 0, 0},
      {"right and bottom edges", 7190.0f, 4780.0f, 0, 0},
  };
  for (const DisplayView& view : views) {
    SCOPED_TRACE(view.name);
    std::string first;
    EXPECT_EQ(frame.compare(view, first), 0) << "first at " << first;
  }
  open_sky(frame.scene, 121);
  for (const DisplayView& view : SKY_VIEWS) {
    SCOPED_TRACE(view.name);
    std::string first;
    EXPECT_EQ(frame.compare(view, first), 0) << "first at " << first;
  }
}

// A block placed in the sky ends the one-colour rows above it, and digging
// it out opens them again; each next frame shows the world as it is.
TEST(FrameOnDisplay, TheSkyFollowsBlocksPlacedInIt) {
  FrameOnDisplay frame;
  ASSERT_TRUE(frame.open(1440, 900));
  open_sky(frame.scene, 121);
  const DisplayView view = SKY_VIEWS[0];
  std::string first;
  ASSERT_EQ(frame.compare(view, first), 0) << "first at " << first;
  ASSERT_EQ(frame.scene.state.terrain.sky_rows, 121);
  put_cell(frame.scene.world, 400, 90, frame.scene.block_types[BLOCK_GOLD]);
  EXPECT_EQ(frame.compare(view, first), 0) << "first at " << first;
  EXPECT_EQ(frame.scene.state.terrain.sky_rows, 90);
  put_cell(frame.scene.world, 400, 90, frame.scene.block_types[BLOCK_AIR]);
  EXPECT_EQ(frame.compare(view, first), 0) << "first at " << first;
  EXPECT_EQ(frame.scene.state.terrain.sky_rows, 121);
  // The top-left cell sets the sky's image: a block there leaves no open sky.
  put_cell(frame.scene.world, 0, 0, frame.scene.block_types[BLOCK_GOLD]);
  EXPECT_EQ(frame.compare(SKY_VIEWS[1], first), 0) << "first at " << first;
  EXPECT_EQ(frame.scene.state.terrain.sky_rows, 0);
  put_cell(frame.scene.world, 0, 0, frame.scene.block_types[BLOCK_AIR]);
  EXPECT_EQ(frame.compare(SKY_VIEWS[1], first), 0) << "first at " << first;
  EXPECT_EQ(frame.scene.state.terrain.sky_rows, 121);
  // A world of sky alone: the sky reaches the HUD's bar, which stays over it.
  open_sky(frame.scene, WORLD_ROWS);
  for (const DisplayView& all_sky : {SKY_VIEWS[0], SKY_VIEWS[2]}) {
    SCOPED_TRACE(all_sky.name);
    EXPECT_EQ(frame.compare(all_sky, first), 0) << "first at " << first;
  }
  EXPECT_EQ(frame.scene.state.terrain.sky_rows, WORLD_ROWS);
  EXPECT_NE(frame.scene.state.blit.bar.fbo, 0u);
}

}  // namespace
