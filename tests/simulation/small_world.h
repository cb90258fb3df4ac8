// Small hand-built worlds for the simulation tests: open air everywhere with
// cells stamped where they lie, and helpers to put solid blocks in it.
#pragma once

#include <memory>

#include "simulation/player.h"
#include "world/block.h"
#include "world/world.h"

// The seven prototypes without images; tests draw nothing.
inline BlockTypes plain_block_types() {
  BlockTypes types;
  describe_block_types(types);
  return types;
}

// Every cell Air, each with its own x and y.
inline std::unique_ptr<World> make_open_world() {
  static const BlockTypes types = plain_block_types();
  auto world = std::make_unique<World>();
  init_world(*world);
  for (int column = 0; column < WORLD_COLS; ++column) {
    for (int row = 0; row < WORLD_ROWS; ++row) {
      Block& cell = world->cells[cell_index(column, row)];
      cell = types[BLOCK_AIR];
      cell.x = static_cast<float>(column * BLOCK_SIZE);
      cell.y = static_cast<float>(row * BLOCK_SIZE);
    }
  }
  return world;
}

// Puts `type` into every cell of columns first..last and rows top..bottom.
inline void fill_cells(World& world, int first, int last, int top, int bottom,
                       BlockType type = BLOCK_STONE) {
  static const BlockTypes types = plain_block_types();
  for (int column = first; column <= last; ++column) {
    for (int row = top; row <= bottom; ++row) {
      Block& cell = world.cells[cell_index(column, row)];
      cell = types[type];
      cell.x = static_cast<float>(column * BLOCK_SIZE);
      cell.y = static_cast<float>(row * BLOCK_SIZE);
    }
  }
}

// A player at (x, y) on a screen of w x h, selecting Dirt, with nothing else set.
inline Player player_at(float x, float y, int32_t w = 1440, int32_t h = 900) {
  Player player{};
  player.x = x;
  player.y = y;
  player.screen_w = w;
  player.screen_h = h;
  player.selected = 1;
  return player;
}
