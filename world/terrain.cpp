// Terrain generation. (Filled in with the terrain work.)
#include "world/terrain.h"

void generate_world(World& world, const BlockTypes& block_types) {
  for (int c = 0; c < WORLD_COLS; ++c)
    for (int r = 0; r < WORLD_ROWS; ++r)
      put_cell(world, c, r, block_types[r <= 120 ? BLOCK_AIR : BLOCK_DIRT]);
}
