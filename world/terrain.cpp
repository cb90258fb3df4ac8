// Terrain generation: level bands decided cell by cell from one draw and three
// per-column counters. No Allegro calls; the only C library state touched is
// rand()'s, and only by generate_world.
#include "world/terrain.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace {

constexpr int LAST_SKY_ROW = 120;
constexpr int LAST_TOPSOIL_ROW = 180;
constexpr int FLOOR_ROW = WORLD_ROWS - 1;  // 479, undiggable NULL

// Counters set afresh at the top of every column; signed, like the draw they meet.
struct ColumnCounters {
  int32_t grass_weight = 60;  // b: 181 - row in the topsoil
  int32_t dirt_limit = 479;   // j: 660 - row in the deep band
  int32_t stone_limit = 958;  // k: 1320 - 2 * row in the deep band
};

// Grass while the weight times 1.67 (in double) still beats the draw, so grass
// thins out with depth; b is read before it drops.
BlockType choose_topsoil(int32_t c, ColumnCounters& counters) {
  const bool grass = counters.grass_weight * 1.67 > c;
  counters.grass_weight -= 1;
  return grass ? BLOCK_GRASS : BLOCK_DIRT;
}

// Dirt under the dirt limit, stone under the stone limit, and gold only for the
// very top draw once the dirt limit has sunk to 240 (row 420 and below).
BlockType choose_deep(int32_t c, ColumnCounters& counters) {
  BlockType type = BLOCK_DIRT;
  if (5 * c < counters.dirt_limit) {
    type = BLOCK_DIRT;
  } else if (5 * c < counters.stone_limit) {
    type = BLOCK_STONE;
  } else if (counters.dirt_limit <= 240 && c > 98) {
    type = BLOCK_GOLD;
  }
  counters.dirt_limit -= 1;
  counters.stone_limit -= 2;
  return type;
}

// The type of the cell in `row` given its draw c (0..99); moves the counters on.
BlockType choose_type(int row, int32_t c, ColumnCounters& counters) {
  if (row <= LAST_SKY_ROW) return BLOCK_AIR;
  if (row <= LAST_TOPSOIL_ROW) return choose_topsoil(c, counters);
  if (row < FLOOR_ROW) return choose_deep(c, counters);
  return BLOCK_NULL;
}

// Fills one column's 480 contiguous cells top to bottom, one draw per cell even
// where the row alone decides the type, so a seed always gives the same world.
void fill_column(Block* cells, int column, const BlockTypes& block_types, TerrainDraws draws) {
  ColumnCounters counters;
  const float x = static_cast<float>(column * BLOCK_SIZE);
  for (int row = 0; row < WORLD_ROWS; ++row) {
    const int32_t c = draws.draw(draws.state) % 100;
    Block& cell = cells[row];
    cell = block_types[choose_type(row, c, counters)];
    cell.x = x;
    cell.y = static_cast<float>(row * BLOCK_SIZE);
  }
}

int draw_from_rand(void*) { return rand(); }

}  // namespace

TerrainDraws c_library_draws() { return TerrainDraws{draw_from_rand, nullptr}; }

void generate_terrain(World& world, const BlockTypes& block_types, TerrainDraws draws) {
  // One exclusive hold for the whole world: a lock per cell would cost more
  // than the terrain itself, and nobody may see a half-made world anyway.
  std::unique_lock lock(world.guard);
  if (world.cells.size() != static_cast<size_t>(WORLD_CELLS)) world.cells.resize(WORLD_CELLS);
  for (int column = 0; column < WORLD_COLS; ++column)
    fill_column(&world.cells[cell_index(column, 0)], column, block_types, draws);
  note_world_replaced(world);
}

void generate_world(World& world, const BlockTypes& block_types) {
  srand(static_cast<unsigned>(time(nullptr)));
  generate_terrain(world, block_types, c_library_draws());
}
