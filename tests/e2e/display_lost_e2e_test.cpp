// Losing the X server under the game (a remote desktop dropped, the display
// server crashed), or the game's window destroyed under it (a Wayland desktop
// that ends destroys it before the connection closes): one line, exit status 1
// without a signal, within seconds, and the save file as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

std::vector<char> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(DisplayLost, TheGameSaysSoAndEndsWithStatusOneKeepingTheSave) {
  const struct {
    const char* name;
    bool in_play;           // false: in the start menu
    bool window_destroyed;  // false: the server dies; true: another client destroys the window
  } rows[] = {{"server gone, in the menu", false, false},
              {"server gone, in play, after a save", true, false},
              {"window destroyed, in the menu", false, true},
              {"window destroyed, in play, after a save", true, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    PrivateX server;
    ASSERT_TRUE(start_private_x(server, 1920, 1080));
    GameRun run;
    ASSERT_TRUE(start_game(
        run, {.with_font = true, .workdir = "", .env = {}, .display = server.name, .program = {}}));
    const std::string save = run.workdir + "/BrimdellSave.wld";
    std::vector<char> before;
    Window window = 0;
    if (row.in_play) {
      const Window game = window = start_new_world(run, 1440, 900);
      ASSERT_NE(game, 0u) << run.output;
      pump(run, 1.0);
      click(run, game, 1400, 899);  // Save
      ASSERT_TRUE(wait_for_output(run, "Saved the world!\n")) << run.output;
      before = read_file(save);
      ASSERT_EQ(before.size(), 9677080u);
      pump(run, 1.0);  // enemies walking, frames flipping
    } else {
      window = wait_for_window(run, 640, 240);
      ASSERT_NE(window, 0u) << run.output;
      pump(run, 0.5);
    }

    if (row.window_destroyed) {
      XDestroyWindow(run.x, window);
      XSync(run.x, False);
    } else {
      // The harness lets go of the server first; then the server dies at once.
      XCloseDisplay(run.x);
      run.x = nullptr;
      kill(server.pid, SIGKILL);
    }
    EXPECT_EQ(wait_exit(run, 10.0), 1) << "status (128 + n: signal n, -1: still running)\n"
                                       << run.output;
    const std::vector<std::string> lines = output_lines(run);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Lost the connection to the display; quitting");
    EXPECT_EQ(find_line(run, "Lost the connection to the display; quitting"),
              static_cast<int>(lines.size()) - 1)
        << "said once";
    for (const std::string& line : lines)
      EXPECT_NE(line.rfind("The display refused a request", 0), 0u)
          << "the game's own window gone is no mere refusal: " << line;
    EXPECT_EQ(read_file(save), before) << "the save file is as it was (none in the menu)";
  }
}

TEST(DisplayLost, ASaveOnItsWayToTheDiskLandsWholeBeforeTheGameEnds) {
  for (const bool window_destroyed : {false, true}) {
    SCOPED_TRACE(window_destroyed ? "window destroyed" : "server gone");
    PrivateX server;
    ASSERT_TRUE(start_private_x(server, 1920, 1080));
    GameRun run;
    // A slow disk: the save takes about a second and a half.
    ASSERT_TRUE(start_game(run, {.with_font = true,
                                 .workdir = "",
                                 .env = {std::string("LD_PRELOAD=") + BRIMDELL_SLOW_FSYNC,
                                         "BRIMDELL_FSYNC_DELAY_MS=700"},
                                 .display = server.name,
                                 .program = {}}));
    const std::string save = run.workdir + "/BrimdellSave.wld";
    const Window game = start_new_world(run, 1440, 900);
    ASSERT_NE(game, 0u) << run.output;
    pump(run, 1.0);
    click(run, game, 1400, 899);  // Save
    pump(run, 0.2);
    ASSERT_EQ(find_line(run, "Saved the world!"), -1) << "the save ended before the display went";

    if (window_destroyed) {
      XDestroyWindow(run.x, game);
      XSync(run.x, False);
    } else {
      XCloseDisplay(run.x);
      run.x = nullptr;
      kill(server.pid, SIGKILL);
    }
    EXPECT_EQ(wait_exit(run, 10.0), 1) << run.output;
    const int lost = find_line(run, "Lost the connection to the display; quitting");
    ASSERT_GE(lost, 0) << run.output;
    EXPECT_GT(find_line(run, "Saved the world!"), lost) << run.output;
    EXPECT_EQ(read_file(save).size(), 9677080u) << "the whole save, not a part of one";
  }
}

TEST(DisplayLost, ARefusedRequestAboutAnotherWindowIsSaidOnceAndPlayGoesOn) {
  GameRun run;
  ASSERT_TRUE(start_game(run, {.with_font = true,
                               .workdir = "",
                               .env = {std::string("LD_PRELOAD=") + BRIMDELL_REFUSED_REQUEST},
                               .display = "",
                               .program = {}}));
  const Window game = start_new_world(run, 1440, 900);
  ASSERT_NE(game, 0u) << run.output;
  pump(run, 1.0);
  click(run, game, 1400, 899);  // Save
  ASSERT_TRUE(wait_for_output(run, "Saved the world!\n")) << run.output;
  close_window(run, game);
  EXPECT_EQ(wait_exit(run), 0) << run.output;
  EXPECT_EQ(find_line(run, "Lost the connection to the display; quitting"), -1) << run.output;
  // Four refusals of one kind (two for the menu's window, two for the game's): one line.
  int refusals = 0;
  for (const std::string& line : output_lines(run))
    refusals += line.rfind("The display refused a request (BadWindow", 0) == 0;
  EXPECT_EQ(refusals, 1) << run.output;
}

TEST(DisplayLost, AServerEndingRightAfterACleanQuitLeavesTheQuitClean) {
  // Logging out right after closing the game: the X server ends while the
  // game is still on its way out, after it has said goodbye.
  PrivateX server;
  ASSERT_TRUE(start_private_x(server, 1920, 1080));
  GameRun run;
  ASSERT_TRUE(start_game(
      run, {.with_font = true, .workdir = "", .env = {}, .display = server.name, .program = {}}));
  const Window game = start_new_world(run, 1440, 900);
  ASSERT_NE(game, 0u) << run.output;
  pump(run, 1.0);
  close_window(run, game);
  ASSERT_TRUE(wait_for_output(run, "Quitting, Thanks for playing!\n", 30)) << run.output;
  XCloseDisplay(run.x);
  run.x = nullptr;
  kill(server.pid, SIGKILL);
  EXPECT_EQ(wait_exit(run, 10.0), 0) << run.output;
  const std::vector<std::string> lines = output_lines(run);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Quitting, Thanks for playing!") << run.output;
}
