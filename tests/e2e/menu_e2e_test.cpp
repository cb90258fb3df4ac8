// The start menu from the outside: what it shows, which game window each
// choice opens (as the X server sees it), borders that choose nothing, and
// closing the menu.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

// Each test starts its own game process, finds the menu by its 640 x 240 size, waits until it is
// drawn and clicks at fixed menu coordinates. The result is then read from outside: the size and
// frame of the next window, the printed lines or the exit status. Clicks sent before the menu is
// drawn could be lost, so the wait comes first. The pixel helpers count text by brightness instead
// of comparing glyphs.
constexpr Pixel BLACK = {0, 0, 0};
constexpr Pixel GREY = {165, 165, 165};

struct Button {
  const char* label;
  int x, y;  // top-left of the 80 x 40 image
};
// The top row picks a size and leaves the menu open; the bottom row leaves it. With 80 x 40
// images, "1280x768" covers x 50 to 129 and y 50 to 89.
const Button BUTTONS[] = {{"1280x768", 50, 50},    {"1440x900", 200, 50},
                          {"1680x1050", 350, 50},  {"Fullscreen", 500, 50},
                          {"New World", 215, 160}, {"Load World", 340, 160}};

// The button grey of 165 lies between the two limits, so it counts neither as dark label text nor
// as light title text.
bool dark(Pixel p) { return p.r < 90 && p.g < 90 && p.b < 90; }
bool light(Pixel p) { return p.r > 200 && p.g > 200 && p.b > 200; }

// Dark pixels inside the button's label line (13 pixels below its top, about a line high).
int label_pixels(const Image& shot, const Button& b) {
  int count = 0;
  // The two columns left out at each side keep the black around the button out of the count. For
  // "New World" this scans x 217 to 292 and y 173 to 188.
  for (int y = b.y + 13; y < b.y + 29; ++y)
    for (int x = b.x + 2; x < b.x + 78; ++x) count += dark(shot.at(x, y));
  return count;
}

int light_pixels(const Image& shot, int y0, int y1) {
  int count = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 200; x < 440; ++x) count += light(shot.at(x, y));
  return count;
}

}  // namespace

TEST(Menu, ShowsGreyButtonsOnBlackAndNewWorldOpensTheDefaultWindow) {
  GameRun run;
  ASSERT_TRUE(start_game(run));
  const Window menu = wait_for_window(run, 640, 240);
  ASSERT_NE(menu, 0u) << run.output;
  // The titles are the last of the menu to be drawn.
  const Image shot = wait_for_picture(run, menu, [](const Image& s) {
    // The width is tested first, so pixels are read only from a picture as wide as the menu.
    return s.w == 640 && light_pixels(s, 10, 26) > 30 && light_pixels(s, 120, 136) > 30;
  });
  ASSERT_EQ(shot.w, 640);
  ASSERT_EQ(shot.h, 240);

  // Two points near opposite corners, the rest in gaps: x 317, for example, lies between New
  // World, ending at 294, and Load World, starting at 340.
  const struct {
    int x, y;
  } background[] = {{2, 2}, {637, 237}, {165, 70}, {320, 100}, {317, 180}, {600, 200}};
  for (const auto& p : background) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    EXPECT_EQ(shot.at(p.x, p.y), BLACK);
  }
  EXPECT_GT(light_pixels(shot, 10, 26), 30) << "\"Resolution Selection\" in white";
  EXPECT_GT(light_pixels(shot, 120, 136), 30) << "\"New Game or Load?\" in white";
  for (const Button& b : BUTTONS) {
    SCOPED_TRACE(b.label);
    // Grey at both extreme corners and black one pixel diagonally beyond them pin the place and
    // size of the image exactly.
    EXPECT_EQ(shot.at(b.x, b.y), GREY);
    EXPECT_EQ(shot.at(b.x + 79, b.y + 39), GREY);
    EXPECT_EQ(shot.at(b.x - 1, b.y - 1), BLACK);
    EXPECT_EQ(shot.at(b.x + 80, b.y + 40), BLACK);
    EXPECT_GT(label_pixels(shot, b), 20);
  }

  // The middle of New World, clicked with no size chosen, so the default size must open.
  click(run, menu, 255, 180);
  const Window game = wait_for_window(run, 1440, 900);
  ASSERT_NE(game, 0u) << run.output;
  const WindowGeometry geometry = window_geometry(run, game);
  EXPECT_EQ(geometry.w, 1440);
  EXPECT_EQ(geometry.h, 900);
  EXPECT_TRUE(geometry.framed);
  // The menu window is gone, not merely hidden behind the game.
  EXPECT_EQ(wait_for_window(run, 640, 240, 0.3), 0u);
  EXPECT_TRUE(wait_for_output(run, "Generating a New World"));
}

TEST(Menu, BordersChooseNothingAndTheFirstSizeOpens1280By800) {
  GameRun run;
  ASSERT_TRUE(start_game(run));
  const Window menu = wait_for_window(run, 640, 240);
  ASSERT_NE(menu, 0u) << run.output;
  ASSERT_TRUE(wait_for_menu_drawn(run, menu)) << run.output;
  click(run, menu, 90, 70);  // "1280x768"
  // The clickable area is smaller than the image: x 215 is New World's own first grey column, and
  // x 415 is still inside Load World's image, which ends at 419.
  const struct {
    const char* name;
    int x, y;
  } nothing[] = {
      {"left border of 1680x1050", 350, 70},   {"right border of 1280x768", 130, 70},
      {"top border of New World", 255, 160},   {"left border of New World", 215, 180},
      {"right border of New World", 295, 180}, {"Load World's dead columns", 415, 180},
  };
  for (const auto& border : nothing) {
    SCOPED_TRACE(border.name);
    click(run, menu, border.x, border.y);
    // Gives the game time to act on the click; otherwise the check below could find a menu that is
    // just about to close.
    pump(run, 0.3);
    // Still in the menu: clicking on a window that has gone would end the harness.
    ASSERT_NE(wait_for_window(run, 640, 240, 0.2), 0u) << "the click left the menu";
    ASSERT_FALSE(find_line(run, "Loading Blocks") >= 0) << run.output;
  }

  click(run, menu, 255, 180, 3);  // New World, with the right button
  // The height expected is 800, although the button's label says 768.
  const Window game = wait_for_window(run, 1280, 800);
  ASSERT_NE(game, 0u) << run.output;
  const WindowGeometry geometry = window_geometry(run, game);
  EXPECT_EQ(geometry.w, 1280);
  EXPECT_EQ(geometry.h, 800);
  EXPECT_TRUE(geometry.framed);
  EXPECT_TRUE(wait_for_output(run, "Generating a New World")) << "no Load World was chosen";
}

TEST(Menu, FullscreenOpensAFramelessWindowTheSizeOfTheScreen) {
  GameRun run;
  ASSERT_TRUE(start_game(run));
  // Asked of the X server, since the screen size depends on the display the test runs on.
  const int screen_w = DisplayWidth(run.x, DefaultScreen(run.x));
  const int screen_h = DisplayHeight(run.x, DefaultScreen(run.x));
  const Window menu = wait_for_window(run, 640, 240);
  ASSERT_NE(menu, 0u) << run.output;
  ASSERT_TRUE(wait_for_menu_drawn(run, menu)) << run.output;
  click(run, menu, 390, 70, 2);  // "1680x1050", middle button
  click(run, menu, 540, 70);     // then Fullscreen: the last choice counts
  click(run, menu, 255, 180);
  const Window game = wait_for_window(run, screen_w, screen_h);
  ASSERT_NE(game, 0u) << "no " << screen_w << " x " << screen_h << " window\n" << run.output;
  const WindowGeometry geometry = window_geometry(run, game);
  EXPECT_EQ(geometry.w, screen_w);
  EXPECT_EQ(geometry.h, screen_h);
  EXPECT_FALSE(geometry.framed);
}

TEST(Menu, ClosingTheMenuAfterChoosingASizeQuitsWithStatusOne) {
  GameRun run;
  ASSERT_TRUE(start_game(run));
  const Window menu = wait_for_window(run, 640, 240);
  ASSERT_NE(menu, 0u) << run.output;
  ASSERT_TRUE(wait_for_menu_drawn(run, menu)) << run.output;
  // Choosing a size alone must not count as starting a game when the menu is then closed.
  click(run, menu, 240, 70);  // "1440x900"
  close_window(run, menu);
  // Waiting for the exit first makes the last line read below the final one.
  EXPECT_EQ(wait_exit(run), 1) << run.output;
  const std::vector<std::string> lines = output_lines(run);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Quitting.");
  EXPECT_FALSE(find_line(run, "Loading Blocks") >= 0) << "the game went on after the menu closed";
}
