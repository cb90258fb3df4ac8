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
  ASSERT_TRUE(wait_for_output(run, "Render thread reporting in!"));
  for (int i = 0; i < 25; ++i)
    ASSERT_TRUE(wait_for_output(run, "Enemy Thread #" + std::to_string(i) + " reporting in!"));
  pump(run, 0.5);
  close_window(run, game);
  EXPECT_EQ(wait_exit(run), 0) << run.output;

  const std::vector<std::string> lines = output_lines(run);
  const std::vector<std::string> start_up = {
      "Starting Brimdell 0.69! Please note that this is mainly a debug window.",
      "Initializing System",
      "Loading Font",
      "Initializing Event Sources",
      "Initializing Player",
      "Creating render thread...",
      "Rndr Test: 0",
      "Creating enemy threads...",
      "Loading Blocks",
      "Generating a New World",
      "Threads, report in team!"};
  int at = 0;
  for (const std::string& expected : start_up) {
    SCOPED_TRACE(expected);
    at = find_line(run, expected, at);
    ASSERT_GE(at, 0) << run.output;
  }
  const int stop = find_line(run, "Stopping threads");
  ASSERT_GE(stop, 0) << run.output;
  // The shutdown lines come exactly in this order, with nothing in between.
  const std::vector<std::string> tail(lines.begin() + stop, lines.end());
  EXPECT_EQ(tail, shutdown_lines());
  finish_game(run);
}

TEST(Frame, WithoutAnyFontItSaysSoAndExitsWithStatusOne) {
  GameRun run;
  ASSERT_TRUE(start_game(run, {.with_font = false, .workdir = "", .env = {}, .display = ""}));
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
  pump(run, 0.3);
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
  pump(run, 2.5);
  const Image shot = grab(run, game);
  ASSERT_EQ(shot.w, 1440);
  EXPECT_EQ(shot.at(700, 100), (Pixel{125, 125, 255}));
  EXPECT_EQ(shot.at(5, 475), (Pixel{0, 255, 0}));
  close_window(run, game);
  EXPECT_EQ(wait_exit(run), 0);
}
