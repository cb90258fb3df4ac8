// What clicks do: the click mapping, the button areas, the reach, and digging
// and placing over small hand-built worlds, down to the Save and Load buttons.
#include "simulation/mouse.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "small_world.h"
#include "temp_dir_test.h"

namespace {

// Clicks away from the HUD's buttons never reach the save writer, so it need not run.
SaveWriter idle_saves;

// The view's corner and the click are each cut to whole cells before they are added. Following at
// y 2007, 2007 - 450 = 1557 gives row 155 and pixel 455 gives 45, together 200, where adding the
// pixels first would give 2012 and row 201.
TEST(PickCell, MapsClicksByItsOwnStrictClamps) {
  struct Row {
    const char* name;
    float px, py;
    int32_t w, h;
    int mx, my;
    int64_t column, row;
  };
  // Clamped at the end, the first column is 720 - w / 10 in whole numbers: 720 - 144 = 576 for a
  // width of 1445, while following from 6478 gives (6478 - 722) / 10 = 575. With a width of 1366
  // the first column is 584, and pixel 1365 adds 136 to reach column 720, one past the grid, so a
  // pick must be checked before it is used as an index.
  const Row rows[] = {
      {"following: one cell off the camera's row", 3004.5f, 2007.0f, 1440, 900, 725, 455, 300, 200},
      {"following near the end, where the camera already clamps", 6475.0f, 2007.0f, 1440, 900, 725,
       455, 647, 200},
      {"clamped at the start: screen pixels / 10", 30.0f, 300.0f, 1440, 900, 725, 455, 72, 45},
      {"just short of the start bound: still clamped", 719.5f, 449.5f, 1440, 900, 15, 15, 1, 1},
      {"clamped at the end", 7000.0f, 4600.0f, 1440, 900, 725, 455, 648, 435},
      {"on the end bounds: following, truncated", 6478.0f, 4348.0f, 1445, 905, 0, 0, 575, 389},
      {"just past the end bounds: clamped", 6478.5f, 4348.5f, 1445, 905, 0, 0, 576, 390},
      {"an odd fullscreen size maps past the last column and row", 7185.0f, 4700.0f, 1366, 905,
       1365, 904, 720, 480},
      {"a load's screen wider than the world", 3600.0f, 300.0f, 8000, 900, 7990, 0, 799, 0},
      {"a negative screen size", 30.0f, 1000.0f, -100, -100, 0, 0, 8, 105},
      {"a far position saturates", 3e38f, -3e38f, 1440, 900, 0, 0, 576, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const CellPick pick = pick_cell(player_at(row.px, row.py, row.w, row.h), row.mx, row.my);
    EXPECT_EQ(pick.column, row.column);
    EXPECT_EQ(pick.row, row.row);
  }
}

// At 1440 by 900, Save takes x 1341 to 1400 and Load takes 1401 and up, both from pixel row 876
// down. The edges are measured back from the right and bottom of the screen, so sizes near the
// int's limits put that subtraction to the test.
TEST(HudButtonAt, SaveAndLoadAreasEndOnTheirOwnEdges) {
  struct Row {
    const char* name;
    int32_t w, h;
    int mx, my;
    HudButton expected;
  };
  const Row rows[] = {
      {"Save's right end, one short of Load", 1440, 900, 1400, 899, HUD_BUTTON_SAVE},
      {"Load's left end", 1440, 900, 1401, 899, HUD_BUTTON_LOAD},
      {"Load's bottom-right corner", 1440, 900, 1439, 899, HUD_BUTTON_LOAD},
      {"the buttons' top row belongs to neither", 1440, 900, 1401, 875, HUD_BUTTON_NONE},
      {"the row below it", 1440, 900, 1401, 876, HUD_BUTTON_LOAD},
      {"Save's left end", 1440, 900, 1341, 899, HUD_BUTTON_SAVE},
      {"left of Save", 1440, 900, 1340, 899, HUD_BUTTON_NONE},
      {"a screen size at the int's bottom does not overflow", INT_MIN, INT_MIN, 0, 0,
       HUD_BUTTON_LOAD},
      {"nor at its top", INT_MAX, INT_MAX, INT_MAX, INT_MAX, HUD_BUTTON_LOAD},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(hud_button_at(player_at(0, 0, row.w, row.h), row.mx, row.my), row.expected);
  }
}

// A cell is in reach when it lies within four columns and four rows of the player's corner cell
// and has an open cell above, below, left or right of it. From x 100, which is column 10, that is
// columns 6 to 14.
TEST(InReach, SquareReachAndAnOpenNeighbourInsideTheGrid) {
  struct Row {
    const char* name;
    std::function<void(World&)> build;
    float px, py;
    int64_t column, row;
    bool expected;
  };
  // Rock over a whole region, so only the cells a row opens are open.
  const auto rock = [](World& w) { fill_cells(w, 0, 40, 0, WORLD_ROWS - 1); };
  // The captures are copies, since the returned function runs later from the table, after
  // rock_but's arguments are gone. The rock goes down before the one cell is opened; the other
  // order would bury it again.
  const auto rock_but = [rock](int column, int row) {
    return [rock, column, row](World& w) {
      rock(w);
      fill_cells(w, column, column, row, row, BLOCK_AIR);
    };
  };
  const auto open_air = [](World&) {};
  // Cells are stored column after column, so the entry just before row 0 of a column is row 479 of
  // the column to its left. Two rows open such a cell and expect false: a neighbour has to be
  // judged by column and row, not by the index plus or minus one.
  const Row rows[] = {
      {"column 14 is in reach of x 100", open_air, 100.0f, 1000.0f, 14, 100, true},
      {"column 15 is not", open_air, 100.0f, 1000.0f, 15, 100, false},
      {"column 6 is in reach of x 100", open_air, 100.0f, 1000.0f, 6, 100, true},
      {"column 5 is not", open_air, 100.0f, 1000.0f, 5, 100, false},
      {"row 104 is in reach of y 1000", open_air, 100.0f, 1000.0f, 10, 104, true},
      {"row 105 is not", open_air, 100.0f, 1000.0f, 10, 105, false},
      {"row 95 is not", open_air, 100.0f, 1000.0f, 10, 95, false},
      {"all four neighbours solid", rock, 100.0f, 1000.0f, 10, 100, false},
      {"open below", rock_but(10, 101), 100.0f, 1000.0f, 10, 100, true},
      {"open above", rock_but(10, 99), 100.0f, 1000.0f, 10, 100, true},
      {"open left", rock_but(9, 100), 100.0f, 1000.0f, 10, 100, true},
      {"open right", rock_but(11, 100), 100.0f, 1000.0f, 10, 100, true},
      {"open only diagonally", rock_but(11, 101), 100.0f, 1000.0f, 10, 100, false},
      {"row 0: the previous column's row 479 is not above it", rock_but(9, 479), 100.0f, 0.0f, 10,
       0, false},
      {"row 479: the next column's row 0 is not below it", rock_but(11, 0), 100.0f, 4760.0f, 10,
       479, false},
      {"column 0: nothing lies to its left", rock, 0.0f, 1000.0f, 0, 100, false},
      {"column 720 is outside", open_air, 7185.0f, 1000.0f, 720, 100, false},
      {"row -1 is outside", open_air, 100.0f, 0.0f, 10, -1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto world = make_open_world();
    row.build(*world);
    EXPECT_EQ(in_reach(*world, player_at(row.px, row.py), row.column, row.row), row.expected);
  }
}

// Position and image count as well as the kind, so a stray write shows up even where it leaves the
// type unchanged.
bool same_block(const Block& a, const Block& b) {
  return a.type == b.type && a.passable == b.passable && a.x == b.x && a.y == b.y &&
         a.image == b.image;
}

ALLEGRO_EVENT mouse_down(int mx, int my, unsigned button) {
  ALLEGRO_EVENT event{};
  event.type = ALLEGRO_EVENT_MOUSE_BUTTON_DOWN;
  event.mouse.x = mx;
  event.mouse.y = my;
  event.mouse.button = button;
  return event;
}

// The click that names (column, row) for a player whose corner minus the half
// screen falls on whole cells, in the following regime.
ALLEGRO_EVENT click_on(const Player& p, int column, int row, unsigned button) {
  // For the player at (3000, 2000) on a 1440 by 900 screen the view starts at column (3000 - 720)
  // / 10 = 228 and row (2000 - 450) / 10 = 155, so cell (300, 201) is clicked at pixel (725, 465).
  // The 5 aims at the middle of the cell. Near the world's edges, where the view is clamped, this
  // sum would name another cell.
  const int first_column = static_cast<int>(p.x - p.screen_w / 2) / 10;
  const int first_row = static_cast<int>(p.y - p.screen_h / 2) / 10;
  return mouse_down((column - first_column) * 10 + 5, (row - first_row) * 10 + 5, button);
}

// The fields follow the order of the selection numbers: in the rows below, 1 spends dirt, 3 stone
// and 4 gold.
struct Inventory {
  int32_t dirt, grass, stone, gold;
};

struct Click {
  const char* name;
  std::function<void(World&)> build;
  std::function<void(Player&)> prepare;
  unsigned button;
  int column, row;
  BlockType type_after;
  bool passable_after;
  Inventory after;
};

// Runs one click in `world`, reset first to `open_cells`; `before` is scratch
// space, reused so the rows do not each allocate a world.
void run_click(const Click& click, const BlockTypes& types, World* world,
               const std::vector<Block>& open_cells, std::vector<Block>& before) {
  SCOPED_TRACE(click.name);
  world->cells = open_cells;
  click.build(*world);
  // Taken after build, so the cells a row lays down itself are not counted as changes made by the
  // click.
  before = world->cells;
  Player player = player_at(3000.0f, 2000.0f);
  // Must run before click_on, which works out the pixel from the player's position: the rows for
  // 120 and 121 move the player to y 1200.
  click.prepare(player);
  handle_mouse_down(click_on(player, click.column, click.row, click.button), *world, types, player,
                    idle_saves);
  const int target = cell_index(click.column, click.row);
  const Block& cell = world->cells[target];
  EXPECT_EQ(cell.type, click.type_after);
  EXPECT_EQ(cell.passable != 0, click.passable_after);
  // Checked even when nothing is dug or placed. The last row of the table starts with x at 12345
  // and has its placement refused, yet still expects 3000 here.
  EXPECT_EQ(cell.x, click.column * 10.0f);
  EXPECT_EQ(cell.y, click.row * 10.0f);
  // An untouched cell keeps whatever image the build gave it, so the image is compared when the
  // kind has changed.
  if (cell.type != before[target].type) {
    EXPECT_EQ(cell.image, types[click.type_after].image) << "a written cell has its kind's image";
  }
  EXPECT_EQ(player.dirt, click.after.dirt);
  EXPECT_EQ(player.grass, click.after.grass);
  EXPECT_EQ(player.stone, click.after.stone);
  EXPECT_EQ(player.gold, click.after.gold);
  int changed = 0;
  for (int i = 0; i < WORLD_CELLS; ++i)
    changed += i != target && !same_block(before[i], world->cells[i]);
  EXPECT_EQ(changed, 0) << "one click changes one cell at most";
}

TEST(HandleMouseDown, DigsAndPlaces) {
  // Images told apart by address alone; nothing is drawn.
  static char image_tags[BLOCK_TYPE_COUNT];
  BlockTypes types = plain_block_types();
  for (int id = 0; id < BLOCK_TYPE_COUNT; ++id) {
    // Each kind gets an address of its own, so a cell given another kind's image fails the check.
    // The pointers must not be followed, as there is no bitmap behind them.
    types[id].image = reinterpret_cast<ALLEGRO_BITMAP*>(&image_tags[id]);
  }
  const auto put = [](int column, int row, BlockType type) {
    return [=](World& w) { fill_cells(w, column, column, row, row, type); };
  };
  const auto as_is = [](Player&) {};
  const auto holding = [](Inventory inv, int32_t selected) {
    return [=](Player& p) {
      p.dirt = inv.dirt, p.grass = inv.grass, p.stone = inv.stone, p.gold = inv.gold;
      p.selected = selected;
    };
  };
  // The player's corner is in cell (300, 200), so columns 296 to 304 and rows 196 to 204 are in
  // reach: (304, 204) is dug, while columns 305 and 295 are refused. A dug cell becomes Air in row
  // 120 and Underground from row 121 on. Button 1 digs, 2 and 3 place.
  const Click clicks[] = {
      {"digging Gold beside air",
       put(300, 201, BLOCK_GOLD),
       as_is,
       1,
       300,
       201,
       BLOCK_UNDERGROUND,
       true,
       {0, 0, 0, 1}},
      {"digging Dirt",
       put(301, 199, BLOCK_DIRT),
       as_is,
       1,
       301,
       199,
       BLOCK_UNDERGROUND,
       true,
       {1, 0, 0, 0}},
      {"digging Grass",
       put(299, 202, BLOCK_GRASS),
       as_is,
       1,
       299,
       202,
       BLOCK_UNDERGROUND,
       true,
       {0, 1, 0, 0}},
      {"digging Stone",
       put(304, 204, BLOCK_STONE),
       as_is,
       1,
       304,
       204,
       BLOCK_UNDERGROUND,
       true,
       {0, 0, 1, 0}},
      {"digging in row 120 leaves Air",
       put(300, 120, BLOCK_DIRT),
       [](Player& p) { p.y = 1200.0f; },
       1,
       300,
       120,
       BLOCK_AIR,
       true,
       {1, 0, 0, 0}},
      {"digging in row 121 leaves Underground",
       put(300, 121, BLOCK_DIRT),
       [](Player& p) { p.y = 1200.0f; },
       1,
       300,
       121,
       BLOCK_UNDERGROUND,
       true,
       {1, 0, 0, 0}},
      {"a block walled in on four sides stays",
       [](World& w) { fill_cells(w, 299, 301, 200, 202); },
       as_is,
       1,
       300,
       201,
       BLOCK_STONE,
       false,
       {0, 0, 0, 0}},
      {"a block out of reach stays",
       put(305, 201, BLOCK_GOLD),
       as_is,
       1,
       305,
       201,
       BLOCK_GOLD,
       false,
       {0, 0, 0, 0}},
      {"the bottom row's NULL stays",
       put(300, 201, BLOCK_NULL),
       as_is,
       1,
       300,
       201,
       BLOCK_NULL,
       false,
       {0, 0, 0, 0}},
      {"a left click on open air changes nothing",
       [](World&) {},
       as_is,
       1,
       300,
       201,
       BLOCK_AIR,
       true,
       {0, 0, 0, 0}},
      {"a full count stays full and the dig still happens",
       put(300, 201, BLOCK_GOLD),
       holding({0, 0, 0, INT32_MAX}, 1),
       1,
       300,
       201,
       BLOCK_UNDERGROUND,
       true,
       {0, 0, 0, INT32_MAX}},
      {"Air stored solid digs with no count",
       [](World& w) {
         fill_cells(w, 300, 300, 201, 201, BLOCK_AIR);
         // The flag now disagrees with the kind. Digging goes by the flag, so the cell is still
         // opened, and its row 201 makes it Underground; Air has no count to raise.
         w.cells[cell_index(300, 201)].passable = 0;
       },
       as_is,
       1,
       300,
       201,
       BLOCK_UNDERGROUND,
       true,
       {0, 0, 0, 0}},
      {"Underground stored solid in the sky digs to Air with no count",
       [](World& w) {
         fill_cells(w, 300, 300, 120, 120, BLOCK_UNDERGROUND);
         w.cells[cell_index(300, 120)].passable = 0;
       },
       [](Player& p) { p.y = 1200.0f; },
       1,
       300,
       120,
       BLOCK_AIR,
       true,
       {0, 0, 0, 0}},
      {"a right click places the selected kind",
       [](World&) {},
       holding({0, 0, 2, 0}, 3),
       3,
       302,
       201,
       BLOCK_STONE,
       false,
       {0, 0, 1, 0}},
      {"a middle click places too",
       [](World&) {},
       holding({1, 0, 0, 0}, 1),
       2,
       302,
       201,
       BLOCK_DIRT,
       false,
       {0, 0, 0, 0}},
      {"Gold into the cell the figure covers",
       [](World&) {},
       holding({0, 0, 0, 1}, 4),
       3,
       300,
       200,
       BLOCK_GOLD,
       false,
       {0, 0, 0, 0}},
      {"an empty count places nothing",
       [](World&) {},
       holding({5, 5, 0, 5}, 3),
       3,
       300,
       201,
       BLOCK_AIR,
       true,
       {5, 5, 0, 5}},
      {"a negative count from a file is no supply",
       [](World&) {},
       holding({-5, 0, 0, 0}, 1),
       3,
       300,
       201,
       BLOCK_AIR,
       true,
       {-5, 0, 0, 0}},
      {"a selection outside 1..4 places nothing",
       [](World&) {},
       holding({5, 5, 5, 5}, 5),
       3,
       300,
       201,
       BLOCK_AIR,
       true,
       {5, 5, 5, 5}},
      {"nor does selection 0",
       [](World&) {},
       holding({5, 5, 5, 5}, 0),
       3,
       300,
       201,
       BLOCK_AIR,
       true,
       {5, 5, 5, 5}},
      {"an open cell walled in on four sides is not filled",
       [](World& w) {
         // Nine cells are filled and the middle one opened afterwards. That cell is open but has
         // no open neighbour, so the placement is refused and the dirt is kept.
         fill_cells(w, 299, 301, 200, 202);
         fill_cells(w, 300, 300, 201, 201, BLOCK_AIR);
       },
       holding({1, 0, 0, 0}, 1),
       3,
       300,
       201,
       BLOCK_AIR,
       true,
       {1, 0, 0, 0}},
      {"an open cell out of reach is not filled",
       [](World&) {},
       holding({1, 0, 0, 0}, 1),
       3,
       295,
       201,
       BLOCK_AIR,
       true,
       {1, 0, 0, 0}},
      {"a right click on a solid block does nothing",
       put(300, 201, BLOCK_GOLD),
       holding({1, 0, 0, 0}, 1),
       3,
       300,
       201,
       BLOCK_GOLD,
       false,
       {1, 0, 0, 0}},
      {"a failed placement still puts the cell's position right",
       [](World& w) { w.cells[cell_index(300, 201)].x = 12345.0f; },
       holding({0, 0, 0, 0}, 1),
       3,
       300,
       201,
       BLOCK_AIR,
       true,
       {0, 0, 0, 0}},
  };
  auto world = make_open_world();
  // The starting state of each row: run_click copies it back over the cells, which undoes the
  // build and the click of the row before.
  const std::vector<Block> open_cells = world->cells;
  std::vector<Block> before;
  for (const Click& click : clicks) run_click(click, types, world.get(), open_cells, before);
}

TEST(HandleMouseDown, ClicksOutsideTheGridChangeNoCell) {
  const BlockTypes types = plain_block_types();
  auto world = make_open_world();
  fill_cells(*world, 715, 719, 470, 479);
  const std::vector<Block> before = world->cells;
  // A fullscreen size that is no multiple of 10 maps the last pixels past the
  // grid, here within the reach square of the player's corner.
  Player player = player_at(7185.0f, 4760.0f, 1366, 905);
  player.dirt = 3;
  const int clicks[][2] = {{1365, 880}, {1340, 904}, {1365, 904}};
  // At 1366 by 905 the view starts at column 720 - 136 = 584 and row 480 - 90 = 390, so pixel
  // (1340, 904) gives 584 + 134 = 718 and 390 + 90 = 480. The picks lie past the last column, past
  // the last row and past both. With cells stored by column, (718, 480) taken as an index would
  // fall on row 0 of column 719.
  const CellPick picks[] = {{720, 478}, {718, 480}, {720, 480}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(pick_cell(player, clicks[i][0], clicks[i][1]).column, picks[i].column);
    EXPECT_EQ(pick_cell(player, clicks[i][0], clicks[i][1]).row, picks[i].row);
    for (unsigned button : {1u, 3u}) {
      handle_mouse_down(mouse_down(clicks[i][0], clicks[i][1], button), *world, types, player,
                        idle_saves);
    }
  }
  int changed = 0;
  for (int i = 0; i < WORLD_CELLS; ++i) changed += !same_block(before[i], world->cells[i]);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(player.dirt, 3);
}

// Runs the test body in a fresh working directory, where the save file lives,
// with a save writer running.
struct InTempDir : TempDirTest {
  SaveWriter saves;
  void SetUp() override {
    TempDirTest::SetUp();
    start_save_writer(saves);
  }
  void TearDown() override {
    // The reverse of SetUp: the writer is stopped before the directory is given up, so no save is
    // still under way in it.
    stop_save_writer(saves);
    TempDirTest::TearDown();
  }
};

TEST_F(InTempDir, SaveDigsFirstAndLoadBringsTheSavedWorldBack) {
  const BlockTypes types = plain_block_types();
  auto world = make_open_world();
  // Clamped at the end on both axes, the Save area's pixel (1400, 899) maps
  // to cell (716, 479), in reach of a player at (7150, 4750).
  Player player = player_at(7150.0f, 4750.0f);
  fill_cells(*world, 716, 716, 479, 479, BLOCK_GOLD);
  // Confirms that the Save pixel also names the gold cell: 576 + 140 = 716 and 390 + 89 = 479. The
  // test needs one click that both digs and saves.
  ASSERT_EQ(pick_cell(player, 1400, 899).column, 716);
  ASSERT_EQ(pick_cell(player, 1400, 899).row, 479);

  handle_mouse_down(mouse_down(1400, 899, 3), *world, types, player, saves);
  // Without the wait, a save wrongly asked for might not have reached the disk yet, and the check
  // below would pass by luck.
  wait_for_saves(saves);
  EXPECT_FALSE(std::filesystem::exists("BrimdellSave.wld")) << "only a left click saves";
  handle_mouse_down(mouse_down(1400, 899, 1), *world, types, player, saves);
  EXPECT_EQ(player.gold, 1);

  // Change the world and the player, then load from the Load area while the
  // save may still be on its way to the disk: the load waits for it.
  fill_cells(*world, 10, 10, 10, 10, BLOCK_STONE);
  player.x = 500.0f;
  player.gold = 7;
  // With x at 500 this pixel names column 140, far from the player in column 50, so the click digs
  // nothing and what changes below comes from the load.
  handle_mouse_down(mouse_down(1401, 899, 1), *world, types, player, saves);
  ASSERT_TRUE(std::filesystem::exists("BrimdellSave.wld"));
  EXPECT_EQ(player.load_failed, 0);
  EXPECT_EQ(player.x, 7150.0f);
  // A count of 1 rather than 7 shows that it was loaded, and rather than 0 that the dig came
  // before the save.
  EXPECT_EQ(player.gold, 1);
  EXPECT_EQ(world->cells[cell_index(716, 479)].type, BLOCK_UNDERGROUND) << "saved after the dig";
  EXPECT_EQ(world->cells[cell_index(10, 10)].type, BLOCK_AIR);
}

TEST_F(InTempDir, LoadWithNoSaveKeepsEverythingButTheDig) {
  const BlockTypes types = plain_block_types();
  auto world = make_open_world();
  Player player = player_at(30.0f, 1000.0f);
  // Clamped at the start on both axes: pixel (1439, 899) is cell (143, 89), far from the player.
  testing::internal::CaptureStdout();
  // Pixel 1439 is past 1400 and so in the Load area, and the fresh directory holds no save to
  // load.
  handle_mouse_down(mouse_down(1439, 899, 1), *world, types, player, saves);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "No save found\n");
  EXPECT_EQ(player.load_failed, 1);
  EXPECT_EQ(player.x, 30.0f);
}

}  // namespace
