// Movement and collision. Pure rules over plain records: no Allegro, no clock.
#include "simulation/movement.h"

namespace {

constexpr double FIGURE_WIDTH_PX = 10.0;
constexpr double RIGHT_LIMIT_PX = 7190.0;
constexpr double LEFT_LIMIT_PX = 0.0;
constexpr double PLAYER_WALK_PX = 2.5;
constexpr double PLAYER_RISE_PX = 5.0;
constexpr double GRAVITY_PX = 2.5;
constexpr double FLOOR_LIMIT_PX = 4720.0;
constexpr uint32_t JUMP_TICKS = 10;

}  // namespace

bool span_clear(Block cell, Block right, float x) {
  if (!cell.passable) return false;
  if (right.passable) return true;
  // Strict: a figure ending exactly on the solid cell's left edge still fits.
  return !(right.x < x + FIGURE_WIDTH_PX);
}

bool can_step_left(Block lower, Block upper, float x) {
  if (!(x > LEFT_LIMIT_PX)) return false;
  if (lower.passable && upper.passable) return true;
  // Only a figure exactly flush with the column on its left is stopped.
  if (x == lower.x + FIGURE_WIDTH_PX) return false;
  if (x == upper.x + FIGURE_WIDTH_PX) return false;
  return true;
}

bool can_step_right(Block lower, Block upper, float x) {
  if (!(x < RIGHT_LIMIT_PX)) return false;
  if (lower.passable && upper.passable) return true;
  if (lower.x < x + FIGURE_WIDTH_PX) return false;
  if (upper.x < x + FIGURE_WIDTH_PX) return false;
  return true;
}

Block cell_for_collision(const World& world, int64_t column, int64_t row) {
  if (column >= 0 && column < WORLD_COLS && row >= 0 && row < WORLD_ROWS) {
    return world.cells[cell_index(static_cast<int>(column), static_cast<int>(row))];
  }
  // Beyond the grid stands rock: nothing walks, falls or jumps out of the world.
  Block wall{};
  wall.type = BLOCK_NULL;
  wall.passable = 0;
  wall.x = static_cast<float>(static_cast<double>(column) * BLOCK_SIZE);
  wall.y = static_cast<float>(static_cast<double>(row) * BLOCK_SIZE);
  return wall;
}

int64_t cell_of_px(float v) { return saturate_to_int(v) / BLOCK_SIZE; }

// Up held: start a jump from the ground once the last one is over, then rise while it lasts.
static void jump_player(Player& player, const StepCells& cells, int32_t tick, int32_t& jump_end) {
  if (!player.keys[ALLEGRO_KEY_UP]) return;
  if (!span_clear(cells.at(0, 0), cells.at(1, 0), player.x)) return;
  if (jump_end < tick && player.on_ground) {
    // Wraps like the tick itself rather than overflowing after years of play.
    jump_end = static_cast<int32_t>(static_cast<uint32_t>(tick) + JUMP_TICKS);
    player.on_ground = 0;
  }
  if (jump_end > tick) player.y = static_cast<float>(player.y - PLAYER_RISE_PX);
}

// Left and Right held: each applies on its own, so both together cancel on open ground.
static void walk_player(Player& player, const StepCells& cells) {
  if (player.keys[ALLEGRO_KEY_LEFT] && can_step_left(cells.at(-1, 1), cells.at(-1, 0), player.x)) {
    player.x = static_cast<float>(player.x - PLAYER_WALK_PX);
  }
  if (player.keys[ALLEGRO_KEY_RIGHT]) {
    // The target is rounded to float first, so the x tested is the x stored.
    const float target = static_cast<float>(player.x + PLAYER_WALK_PX);
    if (can_step_right(cells.at(1, 1), cells.at(1, 0), target)) player.x = target;
  }
}

// Gravity down to the floor limit; anything that stops the fall counts as ground.
static void fall_player(Player& player, const StepCells& cells) {
  if (player.y < FLOOR_LIMIT_PX && span_clear(cells.at(0, 2), cells.at(1, 2), player.x)) {
    player.y = static_cast<float>(player.y + GRAVITY_PX);
  } else {
    player.on_ground = 1;
  }
}

void update_player(Player& player, const World& world, std::atomic<uint32_t>& tick_count,
                   int32_t& jump_end) {
  const StepCells cells{world, cell_of_px(player.x), cell_of_px(player.y)};
  const int32_t tick = static_cast<int32_t>(tick_count.load());
  jump_player(player, cells, tick, jump_end);
  walk_player(player, cells);
  fall_player(player, cells);
  tick_count.fetch_add(1);
}
