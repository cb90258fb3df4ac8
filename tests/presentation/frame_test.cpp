// Whole frames drawn the fast way (the terrain picture) against the plain way
// (every cell its own image, straight from the camera's tables), pixel for pixel.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "presentation/drawing_fixture.h"
#include "presentation/hud.h"
#include "presentation/render_thread.h"

namespace {

// The camera's tables for one axis, one cell at a time, with no shortcuts.
struct PlainAxis {
  int count;
  int figure;
  int (*cell)(double p, int size, int k);
  int (*screen)(double p, int size, int k);
};

PlainAxis plain_horizontal(double px, int w) {
  if (px - w / 2 < 0) {
    return {w / 10, static_cast<int>(px), [](double, int, int j) { return j; },
            [](double, int, int j) { return 10 * j; }};
  }
  if (px + w / 2 + 10 > 7200) {
    return {w / 10, static_cast<int>(px - 7200 + w),
            [](double, int size, int j) { return j - size / 10 + 720; },
            [](double, int, int j) { return 10 * j; }};
  }
  return {w / 10 + 1, w / 2,
          [](double p, int size, int j) { return static_cast<int>((p - size / 2) / 10 + j); },
          [](double p, int, int j) { return 10 * j - static_cast<int>(p) % 10; }};
}

PlainAxis plain_vertical(double py, int h) {
  if (py - h / 2 < 0) {
    return {h / 10, static_cast<int>(py), [](double, int, int i) { return i; },
            [](double, int, int i) { return 10 * i; }};
  }
  if (py + h / 2 > 4800) {
    return {h / 10 - 1, static_cast<int>(py - 4800 + h),
            [](double, int size, int i) { return i - size / 10 + 480; },
            [](double, int, int i) { return 10 * i; }};
  }
  return {h / 10 + 1, h / 2,
          [](double p, int size, int i) { return static_cast<int>(p) / 10 - (size / 10) / 2 + i; },
          [](double p, int, int i) { return 10 * i - static_cast<int>(p) % 10; }};
}

// The frame as the game has always drawn it: black, R - 5 rows of cells top to
// bottom and left to right, the HUD, enemies 0..24, the player.
void draw_plain_frame(const RenderArgs& args) {
  const Player player = read_player(*args.player);
  const PlainAxis across = plain_horizontal(player.x, player.screen_w);
  const PlainAxis down = plain_vertical(player.y, player.screen_h);
  al_clear_to_color(al_map_rgb(0, 0, 0));
  for (int i = 0; i <= down.count - 6; ++i) {
    for (int j = 0; j < across.count; ++j) {
      const int column = across.cell(player.x, player.screen_w, j);
      const int row = down.cell(player.y, player.screen_h, i);
      const Block* cell = find_cell(*args.world, column, row);
      if (!cell || !cell->image) continue;
      al_draw_bitmap(cell->image, across.screen(player.x, player.screen_w, j),
                     down.screen(player.y, player.screen_h, i), 0);
    }
  }
  draw_hud(player, *args.block_types, args.font, args.button_image, args.hud_bar_image);
  for (Enemy* enemy : args.enemies) {
    if (enemy->image) al_draw_bitmap(enemy->image, enemy->screen_x, enemy->screen_y, 0);
  }
  al_draw_bitmap(player.image, across.figure, down.figure, 0);
}

// Counts the pixels where two bitmaps of one size differ; `first` names the first.
int count_mismatches(ALLEGRO_BITMAP* a, ALLEGRO_BITMAP* b, std::string& first) {
  const int w = al_get_bitmap_width(a), h = al_get_bitmap_height(a);
  ALLEGRO_LOCKED_REGION* ra =
      al_lock_bitmap(a, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_READONLY);
  ALLEGRO_LOCKED_REGION* rb =
      al_lock_bitmap(b, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_READONLY);
  int mismatches = 0;
  for (int y = 0; y < h; ++y) {
    const uint32_t* la =
        reinterpret_cast<const uint32_t*>(static_cast<char*>(ra->data) + y * ra->pitch);
    const uint32_t* lb =
        reinterpret_cast<const uint32_t*>(static_cast<char*>(rb->data) + y * rb->pitch);
    for (int x = 0; x < w; ++x) {
      if (la[x] == lb[x]) continue;
      if (mismatches++ == 0) first = std::to_string(x) + "," + std::to_string(y);
    }
  }
  al_unlock_bitmap(a);
  al_unlock_bitmap(b);
  return mismatches;
}

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    start_allegro_without_display();
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    init_block_types(block_types);
    build_striped_world();
    font = load_test_font();
    ASSERT_NE(font, nullptr);
    player_image = make_canvas(10, 20, {0, 125, 125});
    button = make_canvas(40, 40, {165, 165, 165});
    bar = make_canvas(1680, 10, {0, 0, 0});
    Player player{};
    set_player_defaults(player);
    player.image = player_image;
    publish_player(share, player);
    args = RenderArgs{font, {}, button, bar, nullptr, &block_types, &world, &share, {}};
    place_enemies();
    start_render_state(state, args);
  }

  void TearDown() override {
    release_render_state(state);
    for (Enemy& enemy : enemies) {
      if (enemy.image) al_destroy_bitmap(enemy.image);
    }
    for (ALLEGRO_BITMAP* b : {player_image, button, bar}) al_destroy_bitmap(b);
    for (int type = 0; type < BLOCK_UNDERGROUND; ++type) al_destroy_bitmap(block_types[type].image);
    al_destroy_font(font);
  }

  // Neighbouring cells always differ, across and down, so a cell drawn one
  // column or row out of place shows; every type appears, Underground too.
  void build_striped_world() {
    init_world(world);
    for (int column = 0; column < WORLD_COLS; ++column) {
      for (int row = 0; row < WORLD_ROWS; ++row) {
        put_cell(world, column, row, block_types[(column * 3 + row * 5) % BLOCK_TYPE_COUNT]);
      }
    }
  }

  // Red enemies: one with no image yet, some reaching into the HUD strip,
  // one at the top-left corner (no step yet) and one where the player stands.
  void place_enemies() {
    for (int k = 0; k < ENEMY_COUNT; ++k) {
      args.enemies[k] = &enemies[k];
      if (k == 7) continue;
      enemies[k].image = make_canvas(10, 20, {200, 30, 30});
      enemies[k].screen_x = static_cast<float>(40 * k);
      enemies[k].screen_y = static_cast<float>(k % 3 == 0 ? 635 : 300 + 7 * k);
    }
    enemies[0].screen_x = enemies[0].screen_y = 0;
  }

  void set_view(float px, float py, int32_t w, int32_t h) {
    Player player = read_player(share);
    player.x = px;
    player.y = py;
    player.screen_w = w;
    player.screen_h = h;
    publish_player(share, player);
    enemies[24].screen_x = static_cast<float>(plain_horizontal(px, w).figure);
    enemies[24].screen_y = static_cast<float>(plain_vertical(py, h).figure);
  }

  // Draws the frame both ways on a target of w x h; returns differing pixels.
  int compare_frames(int w, int h, std::string& first) {
    ALLEGRO_BITMAP* plain = make_canvas(w, h, {1, 2, 3});
    draw_plain_frame(args);
    ALLEGRO_BITMAP* fast = make_canvas(w, h, {1, 2, 3});
    draw_frame(state, args);
    const int mismatches = count_mismatches(plain, fast, first);
    al_destroy_bitmap(plain);
    al_destroy_bitmap(fast);
    return mismatches;
  }

  BlockTypes block_types;
  World world;
  PlayerShare share;
  Enemy enemies[ENEMY_COUNT]{};
  ALLEGRO_FONT* font = nullptr;
  ALLEGRO_BITMAP* player_image = nullptr;
  ALLEGRO_BITMAP* button = nullptr;
  ALLEGRO_BITMAP* bar = nullptr;
  RenderArgs args{};
  RenderState state{};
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
      // A load brought a smaller screen than the display: the cells stop at
      // the stored size while the display shows past it.
      {"stored screen smaller than the display", 3000.0f, 2000.0f, 640, 480, 1440, 900},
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
    ASSERT_NE(find_cell(world, dig.column, dig.row)->type, BLOCK_AIR);
    put_cell(world, dig.column, dig.row, block_types[BLOCK_AIR]);
  }
  ALLEGRO_BITMAP* fast = make_canvas(1440, 900, {1, 2, 3});
  draw_frame(state, args);
  const BlockColour air = block_colour(BLOCK_AIR);
  for (const auto& dig : digs) {
    EXPECT_EQ(pixel_at(fast, dig.x + 5, dig.y + 5), (Rgb{air.r, air.g, air.b})) << dig.column;
  }
  al_destroy_bitmap(fast);
  EXPECT_EQ(compare_frames(1440, 900, first), 0) << "first at " << first;
}

// The start frame at 1440 x 900 where the figures, the HUD and the terrain meet.
TEST_F(FrameTest, StartFrameShowsSkyGrassHudAndPlayer) {
  for (int column = 0; column < WORLD_COLS; ++column) {
    for (int row = 0; row < WORLD_ROWS; ++row) {
      put_cell(world, column, row, block_types[row < 100 ? BLOCK_AIR : BLOCK_GRASS]);
    }
  }
  for (Enemy& enemy : enemies) enemy.screen_y = -100;  // out of sight
  set_view(30.0f, 1000.0f, 1440, 900);
  ALLEGRO_BITMAP* frame = make_canvas(1440, 900, {1, 2, 3});
  draw_frame(state, args);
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
