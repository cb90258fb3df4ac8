// The save file through the real game: the HUD's Save button writes the whole
// world, and choosing Load World at the menu puts the player where the file
// says; on the loaded floor, play keeps its pace when the wall clock is set.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t FILE_BYTES = 9677080;
constexpr int ROWS = 480, COLUMNS = 720;
constexpr int SAVE_X = 1400, SAVE_Y = 899;  // inside the Save area at 1440 x 900
constexpr Pixel TEAL = {0, 125, 125};        // the player's figure

uint32_t le32(const Bytes& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
         static_cast<uint32_t>(bytes[at + 3]) << 24;
}

float lef32(const Bytes& bytes, size_t at) { return std::bit_cast<float>(le32(bytes, at)); }

void put32(Bytes& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

size_t record_at(int column, int row) {
  return 280 + 28 * (static_cast<size_t>(column) * ROWS + row);
}

struct Kind {
  const char* name;
  uint32_t type;
  uint8_t passable;
};

// What the hand-made world holds in each row.
Kind kind_of_row(int row) {
  if (row < 150) return {"Air", 1, 1};
  if (row == 150) return {"Stone", 4, 0};
  if (row < 479) return {"Dirt", 2, 0};
  return {"NULL", 0, 0};
}

// A save made by hand: open sky over a Stone floor in row 150, Dirt below it,
// NULL at the bottom, and the player standing on the floor at column 200.
Bytes hand_made_save() {
  Bytes file(FILE_BYTES, 0);
  put32(file, 0, std::bit_cast<uint32_t>(2000.0f));
  put32(file, 4, std::bit_cast<uint32_t>(1480.0f));  // feet on row 150's top edge
  const uint32_t counts[] = {3, 1, 4, 1};
  for (int i = 0; i < 4; ++i) put32(file, 8 + 4 * i, counts[i]);
  file[28] = 1;  // on_ground
  put32(file, 32, 3);
  put32(file, 264, 1440);
  put32(file, 268, 900);
  file[272] = 1;  // load_requested, as the menu's choice leaves it
  for (int c = 0; c < COLUMNS; ++c) {
    for (int r = 0; r < ROWS; ++r) {
      const size_t at = record_at(c, r);
      const Kind kind = kind_of_row(r);
      std::copy(kind.name, kind.name + std::string(kind.name).size(), &file[at]);
      put32(file, at + 8, kind.type);
      file[at + 16] = kind.passable;
      put32(file, at + 20, std::bit_cast<uint32_t>(c * 10.0f));
      put32(file, at + 24, std::bit_cast<uint32_t>(r * 10.0f));
    }
  }
  return file;
}

// Clicks the HUD's Save button and waits for the game to say it saved.
bool click_save(GameRun& run, Window game) {
  pump(run, 0.5);  // let a few frames and steps run first
  click(run, game, SAVE_X, SAVE_Y);
  return wait_for_output(run, "Saved the world!\n");
}

}  // namespace

TEST(SaveFile, SaveButtonWritesTheWholeWorld) {
  GameRun run;
  ASSERT_TRUE(start_game(run));
  const Window game = start_new_world(run);
  ASSERT_NE(game, 0u) << run.output;
  ASSERT_TRUE(click_save(run, game)) << run.output;
  const Bytes file = read_save_file(run);
  close_window(run, game);
  EXPECT_EQ(wait_exit(run), 0) << run.output;
  finish_game(run);

  ASSERT_EQ(file.size(), FILE_BYTES);
  EXPECT_EQ(lef32(file, 0), 30.0f) << "no key was held, so x is the start's";
  EXPECT_GE(lef32(file, 4), 1000.0f);
  EXPECT_LE(lef32(file, 4), 4720.0f);
  const struct {
    const char* name;
    size_t at;
    uint32_t want;
  } rows[] = {
      {"dirt", 8, 0},
      {"gold", 20, 0},
      {"selected", 32, 1},
      {"screen_w", 264, 1440},
      {"screen_h", 268, 900},
      {"load_failed", 276, 0},
      {"sky at column 0 row 0: Air", record_at(0, 0) + 8, 1},
      {"column 1 row 0 at 13,720: Air", 13720 + 8, 1},
      {"column 1 row 0 x", 13720 + 20, std::bit_cast<uint32_t>(10.0f)},
      {"last cell: NULL", record_at(719, 479) + 8, 0},
      {"last cell x", record_at(719, 479) + 20, std::bit_cast<uint32_t>(7190.0f)},
      {"last cell y", record_at(719, 479) + 24, std::bit_cast<uint32_t>(4790.0f)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(le32(file, row.at), row.want);
  }
  EXPECT_EQ(file[272], 0) << "New World leaves load_requested clear";
}

TEST(SaveFile, LoadWorldPutsThePlayerWhereTheFileSays) {
  const Bytes made = hand_made_save();
  const std::string dir = workdir_with_save(made);
  ASSERT_FALSE(dir.empty());
  GameRun run;
  ASSERT_TRUE(start_game(
      run, {.with_font = true, .workdir = dir, .env = {}, .display = "", .program = {}}));
  const Window menu = wait_for_window(run, 640, 240);
  ASSERT_NE(menu, 0u) << run.output;
  ASSERT_TRUE(wait_for_menu_drawn(run, menu)) << run.output;
  click(run, menu, 375, 180);  // Load World
  const Window game = wait_for_window(run, 1440, 900);
  ASSERT_NE(game, 0u) << run.output;
  ASSERT_TRUE(wait_for_output(run, "Loaded the world!\n")) << run.output;
  ASSERT_TRUE(wait_for_output(run, "Threads, report in team!\n")) << run.output;
  // Saving again shows where the player stands now: just where the file put him.
  ASSERT_TRUE(click_save(run, game)) << run.output;
  const Bytes saved = read_save_file(run);
  close_window(run, game);
  EXPECT_EQ(wait_exit(run), 0) << run.output;
  finish_game(run);

  EXPECT_EQ(run.output.find("Generating a New World"), std::string::npos) << run.output;
  ASSERT_EQ(saved.size(), FILE_BYTES);
  EXPECT_EQ(lef32(saved, 0), 2000.0f);
  EXPECT_EQ(lef32(saved, 4), 1480.0f);
  EXPECT_EQ(le32(saved, 16), 4u) << "the stone count came from the file";
  EXPECT_EQ(le32(saved, 32), 3u) << "the selection came from the file";
  EXPECT_TRUE(std::equal(saved.begin() + 280, saved.end(), made.begin() + 280))
      << "every cell came back as the file held it";
}

namespace {

// A slow disk: a save syncs the file and its folder, so it takes 3 s or more.
constexpr int FSYNC_DELAY_MS = 1500;

// Options for a game whose disk is slow, in a fresh or given working directory.
StartOptions on_a_slow_disk(const std::string& workdir = "") {
  return {.with_font = true,
          .workdir = workdir,
          .env = {std::string("LD_PRELOAD=") + BRIMDELL_SLOW_FSYNC,
                  "BRIMDELL_FSYNC_DELAY_MS=" + std::to_string(FSYNC_DELAY_MS)},
          .display = "",
          .program = {}};
}

}  // namespace

TEST(SaveFile, PlayGoesOnWhileASlowSaveIsWrittenAndTheSaveHoldsTheClickedMoment) {
  GameRun run;
  ASSERT_TRUE(start_game(run, on_a_slow_disk()));
  const Window game = start_new_world(run);
  ASSERT_NE(game, 0u) << run.output;
  // The figure lands on the grass at x 30.
  wait_for_picture(run, game, [](const Image& s) {
    return s.w > 35 && s.at(30, 469) == TEAL && s.at(35, 470) == Pixel{0, 255, 0};
  });

  click(run, game, SAVE_X, SAVE_Y);
  click(run, game, 35, 475, 1);  // digs the grass under the figure's feet
  const Image at_click = grab(run, game);
  const Image later = wait_for_picture(
      run, game, [&](const Image& s) { return s.pixels != at_click.pixels; }, 1);
  ASSERT_EQ(count_lines(run, "Saved the world!"), 0) << "the slow save ended too soon to tell";
  // The enemies walk and the figure drops into its hole while the disk works.
  EXPECT_NE(at_click.pixels, later.pixels) << "the game stood still during the save";

  ASSERT_TRUE(wait_for_lines(run, "Saved the world!", 1)) << run.output;
  const Bytes at_the_click = read_save_file(run);
  click(run, game, SAVE_X, SAVE_Y);
  ASSERT_TRUE(wait_for_lines(run, "Saved the world!", 2)) << run.output;
  const Bytes after_the_dig = read_save_file(run);
  close_window(run, game);
  EXPECT_EQ(wait_exit(run), 0) << run.output;
  finish_game(run);

  ASSERT_EQ(at_the_click.size(), FILE_BYTES);
  ASSERT_EQ(after_the_dig.size(), FILE_BYTES);
  EXPECT_EQ(le32(at_the_click, 12), 0u) << "the dig came after the click, so not in its save";
  EXPECT_EQ(le32(at_the_click, record_at(3, 121) + 8), 3u) << "Grass under the feet at the click";
  EXPECT_EQ(le32(after_the_dig, 12), 1u) << "the dig did happen";
  EXPECT_EQ(le32(after_the_dig, record_at(3, 121) + 8), 6u);
}

TEST(SaveFile, LoadReadsTheSaveBeingWrittenAndClosingLetsASaveFinish) {
  const Bytes made = hand_made_save();  // the player far away, at x 2000
  const std::string dir = workdir_with_save(made);
  ASSERT_FALSE(dir.empty());
  GameRun run;
  ASSERT_TRUE(start_game(run, on_a_slow_disk(dir)));
  const Window game = start_new_world(run);
  ASSERT_NE(game, 0u) << run.output;
  pump(run, 0.5);

  // Load clicked while the new save is still on its way: it waits for it.
  click(run, game, SAVE_X, SAVE_Y);
  click(run, game, SAVE_X + 1, SAVE_Y);  // Load
  ASSERT_TRUE(wait_for_output(run, "Loaded the world!\n")) << run.output;
  const int saved_at = find_line(run, "Saved the world!");
  ASSERT_GE(saved_at, 0) << run.output;
  EXPECT_LT(saved_at, find_line(run, "Loaded the world!")) << run.output;

  // A save clicked just before closing is finished and reported before the shutdown lines.
  click(run, game, SAVE_X, SAVE_Y);
  close_window(run, game);
  EXPECT_EQ(wait_exit(run), 0) << run.output;
  const Bytes last = read_save_file(run);
  finish_game(run);

  EXPECT_EQ(count_lines(run, "Saved the world!"), 2) << run.output;
  EXPECT_LT(find_line(run, "Saved the world!", saved_at + 1), find_line(run, "Stopping threads"))
      << run.output;
  ASSERT_EQ(last.size(), FILE_BYTES);
  EXPECT_LT(lef32(last, 0), 100.0f) << "the load brought back the new world, not the old file's";
}

// Where the player chooses Load while a pipe with no writer holds the save's name.
struct PipeLoad {
  const char* name;
  bool from_menu;
};

TEST(SaveFile, LoadOfAPipeNeverWaitsAndTheGameGoesOn) {
  const PipeLoad cases[] = {{"from the menu", true}, {"from the HUD", false}};
  for (const PipeLoad& c : cases) {
    SCOPED_TRACE(c.name);
    char dir[] = "/tmp/brimdell-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string pipe = std::string(dir) + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(symlink("pipe", (std::string(dir) + "/BrimdellSave.wld").c_str()), 0);
    GameRun run;
    ASSERT_TRUE(start_game(
        run, {.with_font = true, .workdir = dir, .env = {}, .display = "", .program = {}}));
    Window game = 0;
    if (c.from_menu) {
      const Window menu = wait_for_window(run, 640, 240);
      ASSERT_NE(menu, 0u) << run.output;
      ASSERT_TRUE(wait_for_menu_drawn(run, menu)) << run.output;
      click(run, menu, 375, 180);  // Load World
      game = wait_for_window(run, 1440, 900);
      ASSERT_TRUE(wait_for_output(run, "making a new world instead")) << run.output;
    } else {
      game = start_new_world(run);
      ASSERT_NE(game, 0u) << run.output;
      pump(run, 0.5);
      click(run, game, SAVE_X + 1, SAVE_Y);  // Load
    }
    ASSERT_NE(game, 0u) << run.output;
    ASSERT_TRUE(wait_for_output(run, "The save is a pipe, not a file; nothing was loaded\n"))
        << run.output;
    ASSERT_TRUE(wait_for_output(run, "Threads, report in team!\n")) << run.output;
    // The game still plays: the enemies walk on.
    const Image before = wait_for_picture(run, game, [](const Image& s) { return figure_x(s) >= 0; });
    EXPECT_NE(wait_for_picture(run, game, [&](const Image& s) { return s.pixels != before.pixels; })
                  .pixels,
              before.pixels)
        << "the game stood still after the Load";
    close_window(run, game);
    EXPECT_EQ(wait_exit(run), 0) << run.output;
    finish_game(run);
    EXPECT_EQ(run.output.find("Loaded the world!"), std::string::npos) << run.output;
    EXPECT_EQ(count_lines(run, "The save is a pipe, not a file; nothing was loaded"), 1)
        << run.output;
  }
}

namespace {

// Sets the game's wall clock `seconds` off the real one (through the
// preloaded clock_step library) and waits until the game's clock reads it.
bool set_wall_clock(GameRun& run, long seconds) {
  const std::string file = run.workdir + "/clock";
  {
    std::ofstream out(file + ".new");
    out << seconds << "\n";
    if (!out) return false;
  }
  if (rename((file + ".new").c_str(), file.c_str()) != 0) return false;
  return wait_until(run, [&] {
    std::ifstream seen(file + ".seen");
    long value = 0;
    return seen >> value && value == seconds;
  });
}

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// The wall clock set back an hour, then on to an hour ahead, while the game
// runs, as a time server or the player may set it: the ticks keep their pace,
// so play neither stops for the hour nor races through the two. On the
// hand-made floor nothing stops the figure walking right.
TEST(Clock, SetBackOrForwardPlayNeitherStopsNorRaces) {
  const std::string dir = workdir_with_save(hand_made_save());
  ASSERT_FALSE(dir.empty());
  GameRun run;
  ASSERT_TRUE(start_game(run, {.with_font = true,
                               .workdir = dir,
                               .env = {std::string("LD_PRELOAD=") + BRIMDELL_CLOCK_STEP,
                                       "BRIMDELL_CLOCK_FILE=clock"},
                               .display = "",
                               .program = {}}));
  const Window menu = wait_for_window(run, 640, 240);
  ASSERT_NE(menu, 0u) << run.output;
  const Window game = choose_in_menu(run, menu, 375, 180, 1440, 900);  // Load World
  ASSERT_NE(game, 0u) << run.output;
  // Walking left from 500 px and more to the figure's right, the nearest
  // enemy shows that ticks come.
  const auto enemy_walked = [&](int from) {
    return leftmost_enemy_x(wait_for_picture(run, game, [&](const Image& s) {
      const int x = leftmost_enemy_x(s);
      return x >= 0 && x <= from - 20;
    }));
  };
  const int first = leftmost_enemy_x(
      wait_for_picture(run, game, [](const Image& s) { return leftmost_enemy_x(s) >= 0; }));
  ASSERT_GE(first, 0);

  ASSERT_TRUE(set_wall_clock(run, -3600)) << "the clock was not set back";
  const int after_back = enemy_walked(first);
  EXPECT_TRUE(after_back >= 0 && after_back <= first - 20) << "play stopped with the clock";

  send_key(run, game, XK_Right, true);
  const double held_from = steady_seconds();
  ASSERT_TRUE(set_wall_clock(run, 3600)) << "the clock was not set forward";
  enemy_walked(after_back);
  send_key(run, game, XK_Right, false);
  const double held_s = steady_seconds() - held_from;
  ASSERT_TRUE(click_save(run, game)) << run.output;
  const Bytes saved = read_save_file(run);
  close_window(run, game);
  EXPECT_EQ(wait_exit(run), 0) << run.output;
  finish_game(run);

  ASSERT_EQ(saved.size(), FILE_BYTES);
  // 2.5 pixels a tick, 60 ticks a second while Right was held, and two
  // seconds more for the keys' way through a busy X server; racing through
  // the two hours would have taken the figure to the world's right edge.
  const float walked = lef32(saved, 0) - 2000.0f;
  EXPECT_GT(walked, 0.0f);
  EXPECT_LE(walked, 2.5 * 60 * (held_s + 2.0)) << "play raced through the hour";
}
