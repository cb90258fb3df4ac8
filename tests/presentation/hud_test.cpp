// The heads-up display: its text, and where its bar, marker, buttons and
// labels land, read back from a memory bitmap.
#include "presentation/hud.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstring>

#include "presentation/drawing_fixture.h"

namespace {

constexpr Rgb BACKDROP = {255, 0, 255};  // no HUD colour is magenta

class HudTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    start_allegro_without_display();
    font = load_test_font();
    ASSERT_NE(font, nullptr);
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    init_block_types(block_types);
    button = make_canvas(40, 40, {165, 165, 165});
    bar = make_canvas(1440, 10, {0, 0, 0});
  }
  static void TearDownTestSuite() { al_destroy_font(font); }

  // The HUD of `player` drawn onto a fresh 1440 x 900 backdrop.
  static ALLEGRO_BITMAP* draw(const Player& player) {
    ALLEGRO_BITMAP* canvas = make_canvas(1440, 900, BACKDROP);
    draw_hud(player, block_types, font, button, bar);
    return canvas;
  }

  static Player start_player() {
    Player player{};
    set_player_defaults(player);
    return player;
  }

  static inline ALLEGRO_FONT* font;
  static inline BlockTypes block_types;
  static inline ALLEGRO_BITMAP* button;
  static inline ALLEGRO_BITMAP* bar;
};

TEST_F(HudTest, LinesReadAsTheyShouldEvenForDamagedValues) {
  struct Row {
    const char* name;
    float x, y;
    int32_t count;
    int line;
    const char* want;
  } rows[] = {
      {"start x", 30.0f, 1000.0f, 0, 0, "Player X: 30.0"},
      {"start y", 30.0f, 1000.0f, 0, 1, "Player Y: 1000.0"},
      {"one decimal, rounded", 30.0f, 1234.56f, 0, 1, "Player Y: 1234.6"},
      {"dirt", 0, 0, 7, 2, "1) Dirt: 7"},
      {"grass", 0, 0, 12, 3, "2) Grass: 12"},
      {"stone", 0, 0, -3, 4, "3) Stone: -3"},
      {"gold at its floor", 0, 0, INT_MIN, 5, "4) Gold: -2147483648"},
      // The longest line a damaged save can make must arrive whole.
      {"x at the float's limit", -FLT_MAX, 0, 0, 0,
       "Player X: -340282346638528859811704183484516925440.0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Player player = start_player();
    player.x = row.x;
    player.y = row.y;
    player.dirt = player.grass = player.stone = player.gold = row.count;
    char text[HUD_TEXT_SIZE];
    format_hud_line(player, row.line, text);
    EXPECT_STREQ(text, row.want);
  }
}

TEST_F(HudTest, BarButtonsAndLabelsStandWhereTheStripPutsThem) {
  ALLEGRO_BITMAP* canvas = draw(start_player());
  const Rgb black = {0, 0, 0}, grey = {165, 165, 165};
  struct Probe {
    const char* name;
    int x, y;
    Rgb want;
  } probes[] = {
      {"bar top left", 0, 850, black},
      {"bar bottom right", 1439, 859, black},
      {"above the bar", 0, 849, BACKDROP},
      {"below the bar", 0, 860, BACKDROP},
      {"Load image", 1400, 875, grey},
      {"Load bottom right", 1439, 899, grey},
      {"left of Load", 1399, 875, BACKDROP},
      {"above Load", 1400, 874, BACKDROP},
      {"Save image", 1340, 875, grey},
      {"Save right edge", 1379, 899, grey},
      {"gap between buttons", 1380, 885, BACKDROP},
      {"left of Save", 1339, 885, BACKDROP},
  };
  for (const Probe& probe : probes) {
    SCOPED_TRACE(probe.name);
    EXPECT_EQ(pixel_at(canvas, probe.x, probe.y), probe.want);
  }
  // Each black label is centred on its button's middle column, at y = H - 20.
  for (int centre : {1420, 1360}) {
    SCOPED_TRACE(centre);
    int left = INT_MAX, right = -1, top = INT_MAX;
    for (int y = 875; y < 900; ++y) {
      for (int x = centre - 20; x < centre + 20; ++x) {
        if (pixel_at(canvas, x, y).r > 100) continue;
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y);
      }
    }
    ASSERT_GE(right, 0) << "no label drawn";
    EXPECT_NEAR((left + right) / 2.0, centre, 1.0);
    EXPECT_GE(top, 880);
    EXPECT_LE(top, 884);
  }
  al_destroy_bitmap(canvas);
}

// White text is the only thing with green in it over the magenta backdrop.
bool has_text(ALLEGRO_BITMAP* canvas, int x0, int y0, int x1, int y1) {
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (pixel_at(canvas, x, y).g > 200) return true;
    }
  }
  return false;
}

TEST_F(HudTest, InformationLinesStartAtTheirCorners) {
  ALLEGRO_BITMAP* canvas = draw(start_player());
  // Lines start at x 10, 150, 250 and y H - 40, H - 20; nothing white lies
  // left of or above a line's corner.
  EXPECT_TRUE(has_text(canvas, 10, 860, 140, 876)) << "Player X";
  EXPECT_TRUE(has_text(canvas, 10, 880, 140, 896)) << "Player Y";
  EXPECT_TRUE(has_text(canvas, 150, 860, 240, 876)) << "Dirt";
  EXPECT_TRUE(has_text(canvas, 250, 860, 340, 876)) << "Grass";
  EXPECT_TRUE(has_text(canvas, 150, 880, 240, 896)) << "Stone";
  EXPECT_TRUE(has_text(canvas, 250, 880, 340, 896)) << "Gold";
  EXPECT_FALSE(has_text(canvas, 0, 860, 10, 900));
  EXPECT_FALSE(has_text(canvas, 0, 0, 1440, 860));
  al_destroy_bitmap(canvas);
}

TEST_F(HudTest, MarkerFollowsTheSelection) {
  struct Spot {
    int32_t type;
    int x, y;
  } spots[] = {{BLOCK_DIRT, 138, 862},
               {BLOCK_GRASS, 238, 862},
               {BLOCK_STONE, 138, 882},
               {BLOCK_GOLD, 238, 882}};
  for (int32_t selected : {1, 2, 3, 4, 0, 5, -1}) {
    SCOPED_TRACE(selected);
    Player player = start_player();
    player.selected = selected;
    ALLEGRO_BITMAP* canvas = draw(player);
    for (int s = 0; s < 4; ++s) {
      const BlockColour c = block_colour(spots[s].type);
      const Rgb kind = {c.r, c.g, c.b};
      const bool marked = selected == s + 1;
      // Both corners of the 10 x 10 image, and the pixel just outside it.
      EXPECT_EQ(pixel_at(canvas, spots[s].x, spots[s].y) == kind, marked) << s;
      EXPECT_EQ(pixel_at(canvas, spots[s].x + 9, spots[s].y + 9) == kind, marked) << s;
      EXPECT_EQ(pixel_at(canvas, spots[s].x - 1, spots[s].y), BACKDROP) << s;
    }
    al_destroy_bitmap(canvas);
  }
}

// A screen size from a damaged save puts the strip off the screen; it must
// neither overflow its arithmetic nor draw anywhere it should not.
TEST_F(HudTest, DamagedScreenSizeDrawsNothingOnScreen) {
  const int32_t sizes[][2] = {{INT_MAX, INT_MIN}, {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(size[0]);
    Player player = start_player();
    player.screen_w = size[0];
    player.screen_h = size[1];
    player.x = -FLT_MAX;
    ALLEGRO_BITMAP* canvas = draw(player);
    for (int y = 0; y < 900; y += 7) {
      for (int x = 0; x < 1440; x += 7)
        ASSERT_EQ(pixel_at(canvas, x, y), BACKDROP) << x << "," << y;
    }
    al_destroy_bitmap(canvas);
  }
}

}  // namespace
