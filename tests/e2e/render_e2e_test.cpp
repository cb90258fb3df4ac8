// The first picture of a new world on a 1440 x 900 screen, read back from the
// X server: sky over grass, the HUD strip with its buttons and the Dirt
// marker, and the teal figure at the middle height of the screen.
#include <gtest/gtest.h>

#include "e2e/harness.h"

TEST(Render, NewWorldShowsTerrainHudAndPlayer) {
  GameRun run;
  ASSERT_TRUE(start_game(run));
  const Window game = start_new_world(run, 1440, 900);
  ASSERT_NE(game, 0u) << run.output;
  // The figure falls from y = 1000 onto the grass at row 121, the view
  // following it down; the nearest enemy starts 500 pixels away and is still
  // far to the right.
  const Image shot = wait_for_picture(run, game, [](const Image& s) {
    return s.w == 1440 && s.at(39, 469) == Pixel{0, 125, 125} && s.at(39, 470) == Pixel{0, 255, 0};
  });
  ASSERT_EQ(shot.w, 1440);
  ASSERT_EQ(shot.h, 900);
  const Pixel sky = {125, 125, 255}, grass = {0, 255, 0}, black = {0, 0, 0};
  const Pixel grey = {165, 165, 165}, dirt = {160, 100, 25}, teal = {0, 125, 125};
  struct Probe {
    const char* name;
    int x, y;
    Pixel want;
  } probes[] = {
      {"sky at the top", 700, 5, sky},
      // Standing on row 121 at y = 1190, the figure is at the screen's middle
      // height and the grass begins right under its feet.
      {"grass under the figure", 700, 475, grass},
      {"teal player's top left", 30, 450, teal},
      {"teal player's bottom right", 39, 469, teal},
      {"black bar", 700, 850, black},
      {"black under the bar", 700, 895, black},
      {"Load button", 1400, 875, grey},
      {"Load button's corner", 1439, 899, grey},
      {"Save button", 1340, 875, grey},
      {"Dirt marker", 138, 862, dirt},
  };
  for (const Probe& probe : probes) {
    SCOPED_TRACE(probe.name);
    const Pixel got = shot.at(probe.x, probe.y);
    EXPECT_EQ(got, probe.want) << int(got.r) << "," << int(got.g) << "," << int(got.b);
  }
  close_window(run, game);
  EXPECT_EQ(wait_exit(run), 0) << run.output;
}
