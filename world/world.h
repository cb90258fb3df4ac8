// The world grid: 720 x 480 cells stored column by column, and the guard that
// lets worker threads read it while the main thread changes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <vector>

#include "world/block.h"

constexpr int WORLD_COLS = 720;
constexpr int WORLD_ROWS = 480;
constexpr int WORLD_CELLS = WORLD_COLS * WORLD_ROWS;
constexpr float WORLD_WIDTH_PX = WORLD_COLS * BLOCK_SIZE;   // 7200
constexpr float WORLD_HEIGHT_PX = WORLD_ROWS * BLOCK_SIZE;  // 4800

// A rectangle of cells: columns [left, right) by rows [top, bottom).
struct CellBox {
  int left, top, right, bottom;
};

// The box holding no cell of the grid, which widen_box grows from.
constexpr CellBox NO_CELLS = {WORLD_COLS, WORLD_ROWS, 0, 0};

// One write to the world: the version it made and the cell it changed, or no
// cell (column -1) when it replaced the whole world.
struct CellChange {
  uint32_t version;
  int32_t column, row;
};

// Writes remembered, so that a reader a few writes behind finds what changed
// without reading all 345,600 cells.
constexpr int CHANGE_LOG_SIZE = 64;

// The grid. Only the main thread writes cells, and it holds `guard` exclusively
// while it does; it reads without the lock. Enemy threads and the render
// thread hold `guard` shared while they read cells.
struct World {
  std::vector<Block> cells;                  // WORLD_CELLS, element = column * 480 + row
  mutable std::shared_mutex guard;           // see above
  std::atomic<uint32_t> version{0};          // main thread bumps it under `guard` after each write
  CellChange changes[CHANGE_LOG_SIZE] = {};  // main thread, under `guard`; v at v % size
};

// Index of cell (column, row) in the column-major storage. No bounds check.
constexpr int cell_index(int column, int row) { return column * WORLD_ROWS + row; }

// True when (column, row) lies in 0..719 x 0..479.
constexpr bool in_grid(int column, int row) {
  return column >= 0 && column < WORLD_COLS && row >= 0 && row < WORLD_ROWS;
}

// Truncates toward zero to a 32-bit int, saturating at the int range (NaN
// gives 0), so positions far outside the world never overflow a conversion.
constexpr int32_t saturate_to_int(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}

// Widens `box` to hold cell (column, row) too. Any thread.
void widen_box(CellBox& box, int column, int row);

// Records a write of cell (column, row): bumps `version` and logs the cell.
// Main thread, holding `guard` exclusively.
void note_cell_changed(World& world, int column, int row);

// Records a write that replaced every cell (a new terrain, a load): bumps
// `version` and logs no cell. Main thread, holding `guard` exclusively.
void note_world_replaced(World& world);

// Sets `box` to the smallest box holding every cell written after version
// `since` (empty, left >= right, when none was) and returns true; false when
// the log no longer reaches back that far or the whole world was replaced
// since. Any thread holding `guard` (shared will do).
bool find_changes_since(const World& world, uint32_t since, CellBox& box);

// Allocates the 345,600 cells, zero-filled. Main thread, before any worker starts.
void init_world(World& world);

// The cell at (column, row), or null when it lies outside the grid. Any thread
// (workers hold `guard` shared).
const Block* find_cell(const World& world, int column, int row);

// Copies `prototype` whole into cell (column, row) and stamps the cell's own
// x and y. Main thread only; takes `guard` and bumps `version`. False outside the grid.
bool put_cell(World& world, int column, int row, const Block& prototype);

// Stamps x = column * 10 and y = row * 10 into cell (column, row). Main thread
// only; takes `guard` and bumps `version`. False outside the grid.
bool stamp_cell_position(World& world, int column, int row);
