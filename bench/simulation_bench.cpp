// How long one player step and one enemy step take on a generated world,
// against the floor of the same reads: the eight cells a step looks at,
// copied out of the grid. The player's step has a budget of one microsecond
// per tick on the main thread. Prints figures; judges nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "simulation/enemy.h"
#include "simulation/movement.h"
#include "world/terrain.h"

namespace {

constexpr int CALLS = 1000000;
constexpr int REPEATS = 9;
constexpr double PLAYER_BUDGET_NS = 1000.0;

using Clock = std::chrono::steady_clock;

// Keeps the results alive so the compiler cannot drop the work.
volatile float position_sink;
volatile int cell_sink;

// Best of several runs of `calls` calls, in nanoseconds per call, so a busy
// machine hurts neither side more.
double best_ns_per_call(const std::function<void(int)>& run) {
  double best = 1e18;
  for (int repeat = 0; repeat < REPEATS; ++repeat) {
    const Clock::time_point start = Clock::now();
    run(CALLS);
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    best = std::min(best, ns / CALLS);
  }
  return best;
}

// The floor: the eight cells a step reads around a figure, and nothing else.
void read_eight_cells(const World& world, int calls) {
  int open = 0;
  for (int i = 0; i < calls; ++i) {
    const int64_t c = 100 + (i & 511);
    const int64_t r = 140 + (i & 63);
    for (int dc = -1; dc <= 1; dc += 2) {
      open += cell_for_collision(world, c + dc, r).passable;
      open += cell_for_collision(world, c + dc, r + 1).passable;
    }
    open += cell_for_collision(world, c, r).passable + cell_for_collision(world, c, r + 2).passable;
    open += cell_for_collision(world, c + 1, r).passable;
    open += cell_for_collision(world, c + 1, r + 2).passable;
  }
  cell_sink = open;
}

// The player walks the ground with Up held, turning every 2000 steps.
void walk_player(const World& world, int calls) {
  Player player{};
  player.x = 30.0f;
  player.y = 1000.0f;
  player.keys[ALLEGRO_KEY_UP] = 1;
  std::atomic<uint32_t> tick{0};
  int32_t jump_end = 0;
  for (int i = 0; i < calls; ++i) {
    const bool right = (i / 2000) % 2 == 0;
    player.keys[ALLEGRO_KEY_RIGHT] = right;
    player.keys[ALLEGRO_KEY_LEFT] = !right;
    update_player(player, world, tick, jump_end);
  }
  position_sink = player.x + player.y;
}

// An enemy chases a player who walks back and forth along the ground.
void chase_player(const World& world, int calls) {
  Player player{};
  player.x = 2000.0f;
  player.y = 1000.0f;
  player.screen_w = 1440;
  player.screen_h = 900;
  Enemy enemy{};
  init_enemy(enemy, player, 24);
  float screen = 0;
  std::atomic<uint32_t> tick{0};
  for (int i = 0; i < calls; ++i) {
    player.x = 2000.0f + static_cast<float>((i / 4000) % 2) * 3000.0f;
    tick.store(static_cast<uint32_t>(i));
    screen += step_enemy(enemy, player, world, tick).x;
  }
  position_sink = enemy.x + enemy.y + screen;
}

}  // namespace

int main() {
  BlockTypes block_types;
  describe_block_types(block_types);
  auto world = std::make_unique<World>();
  init_world(*world);
  srand(1);
  generate_terrain(*world, block_types, c_library_draws());

  const World& grid = *world;
  const double floor_ns = best_ns_per_call([&](int n) { read_eight_cells(grid, n); });
  const double player_ns = best_ns_per_call([&](int n) { walk_player(grid, n); });
  const double enemy_ns = best_ns_per_call([&](int n) { chase_player(grid, n); });
  printf("simulation_calls: %d calls\n", CALLS);
  printf("simulation_eight_cells_floor: %.1f ns\n", floor_ns);
  printf("simulation_update_player: %.1f ns\n", player_ns);
  printf("simulation_update_player_ratio: %.2f x\n", player_ns / floor_ns);
  printf("simulation_update_player_budget: %.0f ns\n", PLAYER_BUDGET_NS);
  printf("simulation_update_player_budget_share: %.4f x\n", player_ns / PLAYER_BUDGET_NS);
  printf("simulation_step_enemy: %.1f ns\n", enemy_ns);
  printf("simulation_step_enemy_ratio: %.2f x\n", enemy_ns / floor_ns);
  return 0;
}
