// The world grid and its accessors. No Allegro calls here.
#include "world/world.h"

#include <mutex>

void init_world(World& world) { world.cells.assign(WORLD_CELLS, Block{}); }

const Block* find_cell(const World& world, int column, int row) {
  if (!in_grid(column, row)) return nullptr;
  return &world.cells[cell_index(column, row)];
}

bool put_cell(World& world, int column, int row, const Block& prototype) {
  if (!in_grid(column, row)) return false;
  std::unique_lock lock(world.guard);
  Block& cell = world.cells[cell_index(column, row)];
  cell = prototype;
  cell.x = static_cast<float>(column * BLOCK_SIZE);
  cell.y = static_cast<float>(row * BLOCK_SIZE);
  world.version.fetch_add(1);
  return true;
}

bool stamp_cell_position(World& world, int column, int row) {
  if (!in_grid(column, row)) return false;
  std::unique_lock lock(world.guard);
  Block& cell = world.cells[cell_index(column, row)];
  cell.x = static_cast<float>(column * BLOCK_SIZE);
  cell.y = static_cast<float>(row * BLOCK_SIZE);
  world.version.fetch_add(1);
  return true;
}
