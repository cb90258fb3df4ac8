// The game's life from the outside: start-up lines, a clean shutdown in order,
// and the fatal path when no font can be found.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/harness.h"

TEST(Frame, StartsUpAndShutsDownInOrder) {
  GameRun run;
  ASSERT_TRUE(start_game(run));
  const Window game = start_new_world(run);
  ASSERT_NE(game, 0u) << run.output;
  ASSERT_TRUE(wait_for_thread_reports(run)) << run.output;
  pump(run, 0.5);
  close_window(run, game);
  EXPECT_EQ(wait_exit(run), 0) << run.output;

  EXPECT_EQ(first_line_out_of_order(run, start_up_lines()), "") << run.output;
  // The shutdown lines come exactly in this order, with nothing in between.
  EXPECT_EQ(lines_from(run, "Stopping threads"), shutdown_lines()) << run.output;
  finish_game(run);
}

TEST(Frame, WithoutAnyFontItSaysSoAndExitsWithStatusOne) {
  GameRun run;
  ASSERT_TRUE(start_game(
      run, {.with_font = false, .workdir = "", .env = {}, .display = "", .program = {}}));
  ASSERT_TRUE(wait_for_output(run, "Unable to find font, you cocked something up... Quitting\n"));
  // The empty menu window stays open during the two-second pause.
  EXPECT_NE(wait_for_window(run, 640, 240, 1.0), 0u);
  EXPECT_EQ(wait_exit(run), 1);
  const std::vector<std::string> lines = output_lines(run);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "System font not found, trying ./data/arial.ttf");
  EXPECT_EQ(lines.back(), "Unable to find font, you cocked something up... Quitting");
  EXPECT_EQ(find_line(run, "Initializing Event Sources"), -1);
  finish_game(run);
}

TEST(Frame, LoadWorldWithoutASaveMakesANewWorld) {
  GameRun run;
  ASSERT_TRUE(start_game(run));
  const Window menu = wait_for_window(run, 640, 240);
  ASSERT_NE(menu, 0u);
  ASSERT_TRUE(wait_for_menu_drawn(run, menu)) << run.output;
  click(run, menu, 380, 180);  // Load World
  const Window game = wait_for_window(run, 1440, 900);
  ASSERT_NE(game, 0u) << run.output;
  ASSERT_TRUE(wait_for_output(run, "Threads, report in team!")) << run.output;
  const int asked = find_line(run, "Loading a saved world");
  ASSERT_GE(asked, 0) << run.output;
  EXPECT_EQ(find_line(run, "No save found"), asked + 1);
  EXPECT_EQ(find_line(run, "Error Loading, making a new world instead."), asked + 2);
  EXPECT_EQ(find_line(run, "Generating a New World"), -1);
  // The new world is really there: sky above, and once the figure has landed
  // (screen y 450 to 470) the all-grass top row of the ground under it.
  const Image shot = wait_for_picture(run, game, [](const Image& s) {
    return s.w == 1440 && s.at(5, 475) == Pixel{0, 255, 0};
  });
  ASSERT_EQ(shot.w, 1440);
  EXPECT_EQ(shot.at(700, 100), (Pixel{125, 125, 255}));
  EXPECT_EQ(shot.at(5, 475), (Pixel{0, 255, 0}));
  close_window(run, game);
  EXPECT_EQ(wait_exit(run), 0);
}
