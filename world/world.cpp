// The world grid and its accessors. No Allegro calls here.
#include "world/world.h"

#include <algorithm>
#include <mutex>

// Each zeroed cell reads as BLOCK_NULL with a null image; neither the version nor the log moves.
void init_world(World& world) { world.cells.assign(WORLD_CELLS, Block{}); }

const Block* find_cell(const World& world, int column, int row) {
  if (!in_grid(column, row)) return nullptr;
  // Points into the vector itself and takes no lock, so a later write shows through it.
  return &world.cells[cell_index(column, row)];
}

bool put_cell(World& world, int column, int row, const Block& prototype) {
  if (!in_grid(column, row)) return false;
  std::unique_lock lock(world.guard);
  Block& cell = world.cells[cell_index(column, row)];
  cell = prototype;
  // Must follow the whole copy, which brings the prototype's own x and y.
  cell.x = static_cast<float>(column * BLOCK_SIZE);
  cell.y = static_cast<float>(row * BLOCK_SIZE);
  note_cell_changed(world, column, row);
  return true;
}

bool stamp_cell_position(World& world, int column, int row) {
  if (!in_grid(column, row)) return false;
  std::unique_lock lock(world.guard);
  Block& cell = world.cells[cell_index(column, row)];
  cell.x = static_cast<float>(column * BLOCK_SIZE);
  cell.y = static_cast<float>(row * BLOCK_SIZE);
  note_cell_changed(world, column, row);
  return true;
}

void widen_box(CellBox& box, int column, int row) {
  // Right and bottom are exclusive, hence the + 1: NO_CELLS widened by (5, 7) becomes {5, 7, 6,
  // 8}.
  box = {std::min(box.left, column), std::min(box.top, row), std::max(box.right, column + 1),
         std::max(box.bottom, row + 1)};
}

// Logs a write under the version it makes, then publishes that version.
static void log_change(World& world, int32_t column, int32_t row) {
  const uint32_t version = world.version.load() + 1;
  // Version 130 lands in slot 2, replacing version 66.
  world.changes[version % CHANGE_LOG_SIZE] = {version, column, row};
  world.version.store(version);
}

void note_cell_changed(World& world, int column, int row) { log_change(world, column, row); }

void note_world_replaced(World& world) { log_change(world, -1, -1); }

bool find_changes_since(const World& world, uint32_t since, CellBox& box) {
  const uint32_t now = world.version.load();
  // Unsigned subtraction survives counter wrap: now 2 and since 4294967295 differ by 3.
  if (now - since > static_cast<uint32_t>(CHANGE_LOG_SIZE)) return false;  // also `since` ahead
  box = NO_CELLS;
  for (uint32_t step = 1; step <= now - since; ++step) {
    const uint32_t version = since + step;
    const CellChange& change = world.changes[version % CHANGE_LOG_SIZE];
    // A replaced world has no cell to add; on false, the box may be partly widened.
    if (change.version != version || change.column < 0) return false;
    widen_box(box, change.column, change.row);
  }
  return true;
}
