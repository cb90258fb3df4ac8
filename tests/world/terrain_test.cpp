// Terrain generation: the per-row mix of types, the bands over a whole world,
// and the same world from the same seed.
#include "world/terrain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

// Prototypes with distinct stand-in image handles, so a cell that copied the
// wrong entry, or only part of one, shows. Underground shares NULL's, as in the game.
BlockTypes make_types() {
  static char handles[BLOCK_TYPE_COUNT];
  BlockTypes types;
  describe_block_types(types);
  for (int id = 0; id < BLOCK_TYPE_COUNT; ++id)
    types[id].image = reinterpret_cast<ALLEGRO_BITMAP*>(&handles[id]);
  types[BLOCK_UNDERGROUND].image = types[BLOCK_NULL].image;
  return types;
}

// A world that already holds something else: a played world full of stray
// Underground cells at the wrong places.
std::unique_ptr<World> make_stale_world() {
  auto world = std::make_unique<World>();
  init_world(*world);
  Block stale{};
  std::memcpy(stale.name, "Undergro", 8);
  stale.type = BLOCK_UNDERGROUND;
  stale.passable = 1;
  stale.x = -5.0f;
  stale.y = 12345.0f;
  for (Block& cell : world->cells) cell = stale;
  return world;
}

bool same_cell(const Block& a, const Block& b) {
  return std::memcmp(a.name, b.name, sizeof a.name) == 0 && a.type == b.type &&
         a.image == b.image && a.passable == b.passable && a.x == b.x && a.y == b.y;
}

bool same_world(const World& a, const World& b) {
  for (int i = 0; i < WORLD_CELLS; ++i)
    if (!same_cell(a.cells[i], b.cells[i])) return false;
  return true;
}

// Feeds the generator draws that make c equal the column number mod 100, so
// that over any 100 neighbouring columns every c from 0 to 99 meets every row
// once. The hundreds carry the row, so a generator that forgets "% 100" or
// walks the cells in another order gets the wrong c.
struct ColumnDraws {
  int calls = 0;
};
int draw_column_value(void* state) {
  ColumnDraws& draws = *static_cast<ColumnDraws*>(state);
  const int column = draws.calls / WORLD_ROWS;
  const int row = draws.calls % WORLD_ROWS;
  ++draws.calls;
  return column % 100 + 100 * (row + 1);
}

}  // namespace

TEST(Terrain, EachRowMixesTypesAsTheRulesSay) {
  struct Row {
    int row;
    int air, grass, dirt, stone, gold, null_;
  };
  // Out of the 100 values of c; the boundary rows of each band and of gold included.
  const Row rows[] = {
      {0, 100, 0, 0, 0, 0, 0},   {120, 100, 0, 0, 0, 0, 0}, {121, 0, 100, 0, 0, 0, 0},
      {122, 0, 99, 1, 0, 0, 0},  {150, 0, 52, 48, 0, 0, 0}, {170, 0, 19, 81, 0, 0, 0},
      {180, 0, 2, 98, 0, 0, 0},  {181, 0, 0, 96, 4, 0, 0},  {300, 0, 0, 72, 28, 0, 0},
      {410, 0, 0, 50, 50, 0, 0}, {412, 0, 0, 50, 50, 0, 0}, {413, 0, 0, 51, 49, 0, 0},
      {419, 0, 0, 52, 48, 0, 0}, {420, 0, 0, 51, 48, 1, 0}, {450, 0, 0, 57, 42, 1, 0},
      {478, 0, 0, 63, 36, 1, 0}, {479, 0, 0, 0, 0, 0, 100},
  };
  const BlockTypes types = make_types();
  auto world = make_stale_world();
  ColumnDraws draws;
  generate_terrain(*world, types, TerrainDraws{draw_column_value, &draws});
  EXPECT_EQ(draws.calls, WORLD_CELLS);  // one draw per cell, sky and floor included

  for (const Row& expected : rows) {
    SCOPED_TRACE(expected.row);
    // Columns 100..199 as well as 0..99: the counters must restart in every column.
    for (int first : {0, 100, 600}) {
      int count[BLOCK_TYPE_COUNT] = {};
      for (int column = first; column < first + 100; ++column)
        ++count[world->cells[cell_index(column, expected.row)].type];
      EXPECT_EQ(count[BLOCK_AIR], expected.air) << "columns from " << first;
      EXPECT_EQ(count[BLOCK_GRASS], expected.grass) << "columns from " << first;
      EXPECT_EQ(count[BLOCK_DIRT], expected.dirt) << "columns from " << first;
      EXPECT_EQ(count[BLOCK_STONE], expected.stone) << "columns from " << first;
      EXPECT_EQ(count[BLOCK_GOLD], expected.gold) << "columns from " << first;
      EXPECT_EQ(count[BLOCK_NULL], expected.null_) << "columns from " << first;
    }
  }
}

// Which types a row may hold in any world, whatever the draws.
static bool allowed_in_row(int32_t type, int row) {
  if (row <= 120) return type == BLOCK_AIR;
  if (row == 121) return type == BLOCK_GRASS;
  if (row <= 180) return type == BLOCK_GRASS || type == BLOCK_DIRT;
  if (row < 420) return type == BLOCK_DIRT || type == BLOCK_STONE;
  if (row < 479) return type == BLOCK_DIRT || type == BLOCK_STONE || type == BLOCK_GOLD;
  return type == BLOCK_NULL;
}

TEST(Terrain, SeededWorldKeepsItsBandsAndLeavesNothingOfTheOldOne) {
  const BlockTypes types = make_types();
  auto world = make_stale_world();
  const uint32_t version_before = world->version.load();
  srand(20240611);
  generate_terrain(*world, types, c_library_draws());
  EXPECT_EQ(world->version.load(), version_before + 1);

  int gold = 0;
  int bad_cells = 0;
  for (int column = 0; column < WORLD_COLS; ++column) {
    for (int row = 0; row < WORLD_ROWS; ++row) {
      const Block& cell = world->cells[cell_index(column, row)];
      Block expected = types[valid_block_type(cell.type) ? cell.type : BLOCK_NULL];
      expected.x = static_cast<float>(column * 10);
      expected.y = static_cast<float>(row * 10);
      const bool ok = allowed_in_row(cell.type, row) && same_cell(cell, expected);
      if (!ok && ++bad_cells <= 5) ADD_FAILURE() << "column " << column << " row " << row;
      gold += cell.type == BLOCK_GOLD;
    }
  }
  EXPECT_EQ(bad_cells, 0);
  // About one cell in a hundred of rows 420..478 is gold (42,480 cells).
  EXPECT_GT(gold, 250);
  EXPECT_LT(gold, 650);
  const Block& corner = world->cells[cell_index(719, 479)];
  EXPECT_EQ(corner.x, 7190.0f);
  EXPECT_EQ(corner.y, 4790.0f);
}

TEST(Terrain, SameSeedGivesTheSameWorldAndAnotherSeedAnother) {
  const BlockTypes types = make_types();
  auto first = make_stale_world();
  auto second = std::make_unique<World>();
  init_world(*second);
  srand(4242);
  generate_terrain(*first, types, c_library_draws());
  srand(4242);
  generate_terrain(*second, types, c_library_draws());
  EXPECT_TRUE(same_world(*first, *second));

  srand(4243);
  generate_terrain(*second, types, c_library_draws());
  EXPECT_FALSE(same_world(*first, *second));
}

TEST(Terrain, GenerateWorldSeedsFromTheClocksWholeSeconds) {
  const BlockTypes types = make_types();
  auto game = make_stale_world();
  auto replay = make_stale_world();
  // Retry if the second turns over between reading the clock and generating.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const time_t before = time(nullptr);
    generate_world(*game, types);
    if (time(nullptr) != before) continue;
    srand(static_cast<unsigned>(before));
    generate_terrain(*replay, types, c_library_draws());
    EXPECT_TRUE(same_world(*game, *replay));
    return;
  }
  FAIL() << "the clock kept turning over";
}
