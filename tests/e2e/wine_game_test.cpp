// The Windows game under Wine, driven through X by the same harness as the
// Linux game: start-up with and without the system font, the menu's sizes,
// play, Save and Load, saves carried between the two systems, a damaged save
// and closing. One Wine prefix, one X server and one window manager serve
// the whole run; without a built .exe the run is skipped.

// Google Test before the X headers, whose macros (None, Bool) it would trip over.
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include <X11/keysym.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/wine.h"
#include "simulation/save_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The screen is tall enough for a framed 1680 x 1050 window.
constexpr int SCREEN_W = 1920, SCREEN_H = 1200;
constexpr double MENU_SECONDS = 30;         // Wine's first start in a fresh prefix takes a while
constexpr double WINDOW_SECONDS = 20;       // the game window after a click on New World, likewise
constexpr int SAVE_X = 1400, SAVE_Y = 899;  // the HUD's Save at 1440 x 900; Load is right of it
constexpr int SURFACE_ROW = 121;            // the grass of a new world
constexpr int FEET_SCREEN_Y = 470;          // the surface's top at 1440 x 900, the figure on it

const WinePrefix* the_prefix = nullptr;
std::string windows_exe;  // the .exe under test

StartOptions windows_game(const std::string& workdir = "") {
  return under_wine(*the_prefix, windows_exe, workdir);
}

// Waits for the menu (longer than for the Linux game), then opens a new
// 1440 x 900 world. 0 on failure.
Window open_new_world(GameRun& run) {
  if (!wait_for_window(run, 640, 240, MENU_SECONDS)) return 0;
  return start_new_world(run, 1440, 900, WINDOW_SECONDS);
}

// Chooses Load World at the menu and waits for the loaded 1440 x 900 game. 0 on failure.
Window open_saved_world(GameRun& run) {
  const Window menu = wait_for_window(run, 640, 240, MENU_SECONDS);
  if (!menu) return 0;
  return choose_in_menu(run, menu, 375, 180, 1440, 900, WINDOW_SECONDS);
}

// The screen pixel at the middle of a cell, while the view is at the world's
// left edge and the figure stands on the surface at 1440 x 900.
void click_cell(GameRun& run, Window game, int column, int row, int button) {
  click(run, game, column * 10 + 5, FEET_SCREEN_Y + (row - SURFACE_ROW) * 10 + 5, button);
}

bool click_save(GameRun& run, Window game, int saves_before) {
  click(run, game, SAVE_X, SAVE_Y);
  return wait_for_lines(run, "Saved the world!", saves_before + 1);
}

// A save read back by the game's own decoder.
struct Decoded {
  SaveFault fault = SAVE_UNREADABLE;
  Player player{};
  std::vector<Block> cells;
  int32_t type_at(int column, int row) const { return cells[column * 480 + row].type; }
};

Decoded decode(Bytes bytes) {
  Decoded save;
  BlockTypes block_types;
  describe_block_types(block_types);
  FILE* in = fmemopen(bytes.data(), bytes.size(), "rb");
  if (!in) return save;
  save.fault = read_save(in, block_types, save.player, save.cells).fault;
  fclose(in);
  return save;
}

// Closes the game window as a player does and returns the game's exit status.
int close_game(GameRun& run, Window game) {
  close_window(run, game);
  return wait_exit(run, 30);
}

}  // namespace

TEST(WindowsGame, FindsTheSystemFontStartsUpAndClosesWithStatusZero) {
  GameRun run;
  ASSERT_TRUE(start_game(run, windows_game()));
  const Window game = open_new_world(run);
  ASSERT_NE(game, 0u) << run.output;
  ASSERT_TRUE(wait_for_thread_reports(run)) << run.output;
  pump(run, 0.5);
  EXPECT_EQ(close_game(run, game), 0) << run.output;

  EXPECT_EQ(first_line_out_of_order(run, start_up_lines()), "") << run.output;
  EXPECT_EQ(find_line(run, "Loading Font") + 1, find_line(run, "Initializing Event Sources"))
      << "C:\\Windows\\Fonts\\tahoma.ttf loads, with no notice line\n"
      << run.output;
  EXPECT_EQ(lines_from(run, "Stopping threads"), shutdown_lines()) << run.output;
}

TEST(WindowsGame, WithoutTheSystemFontSaysSoAndUsesTheFallback) {
  const std::string font = system_font_file(*the_prefix);
  const std::string away = font + ".away";
  ASSERT_EQ(std::rename(font.c_str(), away.c_str()), 0);
  GameRun run;
  const bool started = start_game(run, windows_game());
  const Window menu = started ? wait_for_window(run, 640, 240, MENU_SECONDS) : 0;
  // A menu closed before it reads its events would never hear of it.
  if (menu && wait_for_menu_drawn(run, menu, MENU_SECONDS)) close_window(run, menu);
  const int status = wait_exit(run, 30);
  ASSERT_EQ(std::rename(away.c_str(), font.c_str()), 0);  // the next tests have it again
  ASSERT_NE(menu, 0u) << run.output;

  EXPECT_EQ(status, 1) << "closing the menu quits\n" << run.output;
  const int loading = find_line(run, "Loading Font");
  ASSERT_GE(loading, 0) << run.output;
  EXPECT_EQ(find_line(run, "System font not found, trying ./data/arial.ttf"), loading + 1)
      << run.output;
  EXPECT_EQ(find_line(run, "Initializing Event Sources"), loading + 2) << "./data/arial.ttf loads\n"
                                                                       << run.output;
}

TEST(WindowsGame, EachMenuSizeOpensItsWindow) {
  const struct {
    const char* name;
    int button_x;  // on the menu's size row, at y 70
    int w, h;
    bool framed;
  } sizes[] = {
      {"1280x768", 90, 1280, 800, true},
      {"1440x900", 240, 1440, 900, true},
      {"1680x1050", 390, 1680, 1050, true},
      {"Fullscreen: a frameless window of the monitor's size", 540, SCREEN_W, SCREEN_H, false},
  };
  for (const auto& size : sizes) {
    SCOPED_TRACE(size.name);
    GameRun run;
    ASSERT_TRUE(start_game(run, windows_game()));
    const Window menu = wait_for_window(run, 640, 240, MENU_SECONDS);
    ASSERT_NE(menu, 0u) << run.output;
    ASSERT_TRUE(wait_for_menu_drawn(run, menu, MENU_SECONDS)) << run.output;
    click(run, menu, size.button_x, 70);
    const Window game = start_new_world(run, size.w, size.h, WINDOW_SECONDS);
    ASSERT_NE(game, 0u) << run.output;
    // The window manager settles it.
    wait_until(run, [&] {
      const WindowGeometry g = window_geometry(run, game);
      return g.w == size.w && g.h == size.h && g.framed == size.framed &&
             (size.framed || (g.x == 0 && g.y == 0));
    });
    const WindowGeometry geometry = window_geometry(run, game);
    EXPECT_EQ(geometry.w, size.w);
    EXPECT_EQ(geometry.h, size.h);
    EXPECT_EQ(geometry.framed, size.framed);
    if (!size.framed) {
      EXPECT_EQ(geometry.x, 0);
      EXPECT_EQ(geometry.y, 0);
    }
    EXPECT_EQ(close_game(run, game), 0) << run.output;
  }
}

TEST(WindowsGame, WalksDigsPlacesAndSavesAFileTheDecoderReads) {
  GameRun run;
  ASSERT_TRUE(start_game(run, windows_game()));
  const Window game = open_new_world(run);
  ASSERT_NE(game, 0u) << run.output;
  const int start_x = figure_x(wait_for_landing(run, game));
  ASSERT_GE(start_x, 0);
  send_key(run, game, XK_Right, true);
  pump(run, 1.0);
  send_key(run, game, XK_Right, false);
  // The view stays at the world's left edge, so the screen column is the world's.
  const int walked_x = wait_for_figure_at_rest(run, game);
  ASSERT_GT(walked_x, start_x + 50) << "Right walks the figure";
  ASSERT_LT(walked_x, 600);

  const int column = walked_x / 10;
  click_cell(run, game, column + 3, SURFACE_ROW, 1);  // two grass blocks dug beside the figure
  click_cell(run, game, column + 4, SURFACE_ROW, 1);
  tap_key(run, game, XK_2);                               // Grass
  click_cell(run, game, column - 2, SURFACE_ROW - 1, 3);  // one placed on the grass behind it
  ASSERT_TRUE(click_save(run, game, 0)) << run.output;
  const Bytes file = read_save_file(run);
  EXPECT_EQ(close_game(run, game), 0) << run.output;

  ASSERT_EQ(file.size(), 9677080u);
  const Decoded save = decode(file);
  ASSERT_EQ(save.fault, SAVE_GOOD);
  EXPECT_GE(save.player.x, static_cast<float>(walked_x));
  EXPECT_LT(save.player.x, static_cast<float>(walked_x + 1));
  EXPECT_EQ(save.player.grass, 1) << "two dug, one placed";
  EXPECT_EQ(save.player.selected, 2);
  EXPECT_EQ(save.player.screen_w, 1440);
  EXPECT_EQ(save.player.screen_h, 900);
  EXPECT_EQ(save.type_at(column + 3, SURFACE_ROW), BLOCK_UNDERGROUND);
  EXPECT_EQ(save.type_at(column + 4, SURFACE_ROW), BLOCK_UNDERGROUND);
  EXPECT_EQ(save.type_at(column - 2, SURFACE_ROW - 1), BLOCK_GRASS);
  EXPECT_EQ(save.type_at(column - 3, SURFACE_ROW - 1), BLOCK_AIR);
}

TEST(WindowsGame, LoadsALinuxSaveAndItsOwnSaveLoadsOnLinux) {
  // The Linux game digs column 5 of the surface (the figure starts on column 3) and saves.
  GameRun linux_run;
  ASSERT_TRUE(start_game(linux_run));
  const Window linux_game = start_new_world(linux_run);
  ASSERT_NE(linux_game, 0u) << linux_run.output;
  wait_for_landing(linux_run, linux_game);
  click_cell(linux_run, linux_game, 5, SURFACE_ROW, 1);
  ASSERT_TRUE(click_save(linux_run, linux_game, 0)) << linux_run.output;
  const Bytes linux_save = read_save_file(linux_run);
  EXPECT_EQ(close_game(linux_run, linux_game), 0) << linux_run.output;
  finish_game(linux_run);
  ASSERT_EQ(decode(linux_save).type_at(5, SURFACE_ROW), BLOCK_UNDERGROUND);

  // The Windows game loads it, digs column 6 as well and saves.
  GameRun windows_run;
  ASSERT_TRUE(start_game(windows_run, windows_game(workdir_with_save(linux_save))));
  const Window windows_game_window = open_saved_world(windows_run);
  ASSERT_NE(windows_game_window, 0u) << windows_run.output;
  EXPECT_GE(find_line(windows_run, "Loaded the world!"), 0) << windows_run.output;
  pump(windows_run, 0.5);
  click_cell(windows_run, windows_game_window, 6, SURFACE_ROW, 1);
  ASSERT_TRUE(click_save(windows_run, windows_game_window, 0)) << windows_run.output;
  const Bytes windows_save = read_save_file(windows_run);
  EXPECT_EQ(close_game(windows_run, windows_game_window), 0) << windows_run.output;
  finish_game(windows_run);

  const Decoded from_linux = decode(linux_save);
  const Decoded from_windows = decode(windows_save);
  ASSERT_EQ(from_windows.fault, SAVE_GOOD);
  EXPECT_EQ(from_windows.player.x, from_linux.player.x);
  EXPECT_EQ(from_windows.player.grass, from_linux.player.grass + 1);
  int differing = 0;
  for (size_t i = 0; i < from_linux.cells.size(); ++i)
    differing += from_windows.cells[i].type != from_linux.cells[i].type;
  EXPECT_EQ(differing, 1) << "the Linux world, with the Windows game's one dig";
  EXPECT_EQ(from_windows.type_at(6, SURFACE_ROW), BLOCK_UNDERGROUND);

  // The Linux game loads the Windows save and saves it again, byte for byte.
  GameRun back;
  ASSERT_TRUE(start_game(back, {.with_font = true,
                                .workdir = workdir_with_save(windows_save),
                                .env = {},
                                .display = "",
                                .program = {}}));
  const Window back_game = open_saved_world(back);
  ASSERT_NE(back_game, 0u) << back.output;
  EXPECT_GE(find_line(back, "Loaded the world!"), 0) << back.output;
  ASSERT_TRUE(click_save(back, back_game, 0)) << back.output;
  const Bytes again = read_save_file(back);
  EXPECT_EQ(close_game(back, back_game), 0) << back.output;
  ASSERT_EQ(again.size(), windows_save.size());
  EXPECT_TRUE(std::equal(again.begin() + 8, again.end(), windows_save.begin() + 8))
      << "all but the player's position, which the Linux game's steps may have moved";
}

TEST(WindowsGame, RefusesADamagedSaveAndPlaysOn) {
  const Bytes damaged(1000, 0);  // far too short for a world
  GameRun run;
  ASSERT_TRUE(start_game(run, windows_game(workdir_with_save(damaged))));
  const Window game = open_new_world(run);
  ASSERT_NE(game, 0u) << run.output;
  pump(run, 0.5);
  click(run, game, SAVE_X + 1, SAVE_Y);  // Load
  ASSERT_TRUE(wait_for_output(run, "The save is damaged (it ends early); nothing was loaded\n"))
      << run.output;
  EXPECT_EQ(find_line(run, "Loaded the world!"), -1) << run.output;
  const int before = figure_x(wait_for_landing(run, game));
  send_key(run, game, XK_Right, true);
  pump(run, 0.5);
  send_key(run, game, XK_Right, false);
  EXPECT_GT(figure_x(wait_for_picture(run, game,
                                      [&](const Image& s) { return figure_x(s) > before; })),
            before)
      << "the game plays on";
  EXPECT_EQ(read_save_file(run), damaged) << "the file is left as it was";
  EXPECT_EQ(close_game(run, game), 0) << run.output;
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  windows_exe = find_windows_game();
  if (windows_exe.empty()) {
    printf(
        "No Windows game built (scripts/package-windows makes build-windows/game/Brimdell.exe): "
        "skipping the Wine tests\n");
    return 77;  // ctest's SKIP_RETURN_CODE
  }
  WineSession session;
  std::string error;
  if (!start_wine_session(session, SCREEN_W, SCREEN_H, error)) {
    fprintf(stderr, "The Wine tests cannot run: %s\n", error.c_str());
    return 1;
  }
  the_prefix = &session.prefix;
  return RUN_ALL_TESTS();
}
