// Movement and collision: the three cell-pair tests shared by the player and
// the enemies, and the player's step. Pure functions, no Allegro calls.
#pragma once

#include <atomic>
#include <cstdint>

#include "simulation/player.h"
#include "world/world.h"

// True when a figure 10 wide at x fits in the row of `cell` (its own column)
// and `right` (the next column). Any thread.
bool span_clear(Block cell, Block right, float x);

// True when a figure at x may step left; lower and upper are the cells of the
// column to its left in rows r + 1 and r. Any thread.
bool can_step_left(Block lower, Block upper, float x);

// True when a figure may step right to x (the position after the step); lower
// and upper are the cells of the column to its right in rows r + 1 and r. Any thread.
bool can_step_right(Block lower, Block upper, float x);

// The cell a collision test sees at (column, row): a copy of the grid's own
// cell, or outside the grid a solid wall whose x and y are column * 10 and
// row * 10, so the world's edges hold figures in. Reads no cell outside the
// grid. Any thread holding world.guard shared (or the main thread).
Block cell_for_collision(const World& world, int64_t column, int64_t row);

// The column or row holding world-pixel coordinate v: its whole part, dropped
// to a multiple of 10; saturates instead of overflowing. Any thread.
int64_t cell_of_px(float v);

// The cells one step looks at, all relative to the column and row the step
// began in, whatever the figure does during the step. Any thread that may read the world.
struct StepCells {
  const World& world;
  int64_t c;
  int64_t r;
  Block at(int64_t dc, int64_t dr) const { return cell_for_collision(world, c + dc, r + dr); }
};

// One player step: jump, left, right, fall (world pixels), then counts the tick.
// Writes player x, y, on_ground, jump_end and tick_count. Main thread, once per timer event.
void update_player(Player& player, const World& world, std::atomic<uint32_t>& tick_count,
                   int32_t& jump_end);
