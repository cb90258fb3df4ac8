// Playing a new world through the real game: the enemies come at the figure
// from the right, walking right makes the view follow the figure over the
// grass, and a click under its feet digs the grass into the inventory, as the
// saved file then shows.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "e2e/harness.h"

namespace {

constexpr Pixel TEAL = {0, 125, 125}, GRASS = {0, 255, 0};

// True when every pixel of the box is `want`.
bool box_is(const Image& shot, int left, int top, int w, int h, Pixel want) {
  for (int y = top; y < top + h; ++y) {
    for (int x = left; x < left + w; ++x) {
      if (!(shot.at(x, y) == want)) return false;
    }
  }
  return true;
}

uint32_t le32(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
         static_cast<uint32_t>(bytes[at + 3]) << 24;
}

}  // namespace

TEST(Play, EnemiesCloseInTheViewFollowsAndAClickDigs) {
  GameRun run;
  ASSERT_TRUE(start_game(run));
  const Window game = start_new_world(run, 1440, 900);
  ASSERT_NE(game, 0u) << run.output;

  // The figure starts at x 30, where the view is still clamped at the world's
  // left edge; the enemies start 500 pixels and more to its right.
  const Image first = wait_for_picture(run, game, [](const Image& s) {
    return box_is(s, 30, 450, 10, 20, TEAL) && leftmost_enemy_x(s) >= 0;
  });
  EXPECT_TRUE(box_is(first, 30, 450, 10, 20, TEAL)) << "the figure at its start";
  const int first_red = leftmost_enemy_x(first);
  ASSERT_GE(first_red, 40) << "enemies right of the figure's right edge";
  // Thirty steps at one pixel each, however long a busy machine takes for them.
  const int later_red = leftmost_enemy_x(wait_for_picture(run, game, [&](const Image& s) {
    const int red = leftmost_enemy_x(s);
    return red >= 0 && red < first_red - 30;
  }));
  ASSERT_GE(later_red, 0);
  EXPECT_LT(later_red, first_red - 30) << "the nearest enemy walks toward the figure";

  // Nine seconds of Right at 2.5 pixels a step carries the figure past x 720,
  // after which the view follows it and keeps it at the screen's middle.
  send_key(run, game, XK_Right, true);
  pump(run, 9.0);
  send_key(run, game, XK_Right, false);
  const Image walked = wait_for_picture(run, game, [](const Image& s) {
    return box_is(s, 720, 450, 10, 20, TEAL) && !box_is(s, 30, 450, 10, 20, TEAL);
  });
  EXPECT_TRUE(box_is(walked, 720, 450, 10, 20, TEAL)) << "the figure at the middle";
  EXPECT_FALSE(box_is(walked, 30, 450, 10, 20, TEAL)) << "the view has moved on";
  EXPECT_TRUE(box_is(walked, 700, 470, 40, 10, GRASS)) << "grass under the figure's feet";

  // A left click under the figure's feet names the grass cell in its column.
  click(run, game, 725, 475, 1);
  const Image dug = wait_for_picture(
      run, game, [](const Image& s) { return !box_is(s, 700, 470, 40, 10, GRASS); });
  EXPECT_FALSE(box_is(dug, 700, 470, 40, 10, GRASS)) << "a hole in the grass";

  click(run, game, 1400, 899, 1);  // Save
  ASSERT_TRUE(wait_for_output(run, "Saved the world!\n")) << run.output;
  const std::vector<uint8_t> file = read_save_file(run);
  close_window(run, game);
  EXPECT_EQ(wait_exit(run), 0) << run.output;
  finish_game(run);

  ASSERT_EQ(file.size(), 9677080u);
  const float x = std::bit_cast<float>(le32(file, 0));
  EXPECT_GT(x, 720.0f);
  // On the grass of row 121; a figure whose x is a multiple of 10 fits the
  // one-cell hole and drops into it onto row 122.
  const float y_expected = static_cast<int>(x * 2) % 20 == 0 ? 1200.0f : 1190.0f;
  EXPECT_EQ(std::bit_cast<float>(le32(file, 4)), y_expected);
  EXPECT_EQ(le32(file, 12), 1u) << "one Grass in the inventory";
  const size_t dug_cell = 280 + 28 * (static_cast<size_t>(x / 10) * 480 + 121);
  EXPECT_EQ(le32(file, dug_cell + 8), 6u) << "Underground where the grass was";
}
