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
  ASSERT_TRUE(start_game(run, {.with_font = false, .workdir = "", .env = {}}));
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
