// Long and repeated runs of the real game: a scripted play session that
// touches every shared record, and many start-and-close cycles. The
// ThreadSanitizer build runs the same tests (tests/tsan/run).
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

double env_number(const char* name, double fallback) {
  const char* value = getenv(name);
  return value && *value ? atof(value) : fallback;
}

void expect_clean_shutdown(const GameRun& run) {
  const std::vector<std::string> lines = output_lines(run);
  const std::vector<std::string> expected = shutdown_lines();
  ASSERT_GE(lines.size(), expected.size()) << run.output;
  const std::vector<std::string> tail(lines.end() - expected.size(), lines.end());
  EXPECT_EQ(tail, expected) << run.output;
}

// Holds a key for the given seconds.
void hold_key(GameRun& run, Window game, unsigned long keysym, double seconds) {
  send_key(run, game, keysym, true);
  pump(run, seconds);
  send_key(run, game, keysym, false);
}

// One round of play: walk both ways, jump, dig and place around the figure, save and load.
void play_round(GameRun& run, Window game, std::mt19937& random) {
  hold_key(run, game, XK_Right, 1.0);
  tap_key(run, game, XK_Up);
  hold_key(run, game, XK_w, 0.5);
  hold_key(run, game, XK_a, 0.6);
  for (int i = 0; i < 6; ++i) {
    const int x = 690 + static_cast<int>(random() % 60);
    const int y = 440 + static_cast<int>(random() % 60);
    click(run, game, x, y, 1);
    tap_key(run, game, XK_1 + static_cast<int>(random() % 4));
    click(run, game, x, y, 3);
  }
  click(run, game, 1360, 895, 1);  // Save
  pump(run, 0.3);
  click(run, game, 1420, 895, 1);  // Load
  pump(run, 0.3);
}

}  // namespace

TEST(Session, ScriptedPlayTouchesEverythingAndEndsCleanly) {
  const double seconds = env_number("BRIMDELL_SESSION_SECONDS", 10);
  GameRun run;
  ASSERT_TRUE(start_game(run));
  const Window game = start_new_world(run);
  ASSERT_NE(game, 0u) << run.output;
  std::mt19937 random(7);
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds)
    play_round(run, game, random);
  EXPECT_NE(run.output.find("Saved the world!"), std::string::npos);
  EXPECT_NE(run.output.find("Loaded the world!"), std::string::npos);
  close_window(run, game);
  EXPECT_EQ(wait_exit(run, 60), 0) << run.output;
  expect_clean_shutdown(run);
  finish_game(run);
}

TEST(Session, ClosingAtRandomMomentsNeverHangs) {
  const int cycles = static_cast<int>(env_number("BRIMDELL_CYCLES", 50));
  std::mt19937 random(2026);
  for (int cycle = 0; cycle < cycles; ++cycle) {
    SCOPED_TRACE(cycle);
    GameRun run;
    ASSERT_TRUE(start_game(run));
    const Window game = start_new_world(run);
    ASSERT_NE(game, 0u) << run.output;
    if (random() % 2) send_key(run, game, XK_Right, true);
    pump(run, static_cast<double>(random() % 1500) / 1000.0);
    close_window(run, game);
    ASSERT_EQ(wait_exit(run, 60), 0) << run.output;
    expect_clean_shutdown(run);
    finish_game(run);
  }
}
