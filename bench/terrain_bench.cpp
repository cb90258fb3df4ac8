// How long a new world takes to generate, against the floor of the same work:
// one rand() per cell plus filling every cell once. Prints figures; judges nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "world/terrain.h"

namespace {

constexpr int REPEATS = 21;

using Clock = std::chrono::steady_clock;

double elapsed_ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// Keeps the floor's draws alive so the compiler cannot drop them.
volatile int draw_sink;

// The floor: the same 345,600 draws and the same bytes written, with no rules.
double time_floor_ms(World& world, const Block& prototype) {
  const Clock::time_point start = Clock::now();
  srand(1);
  int sum = 0;
  for (int i = 0; i < WORLD_CELLS; ++i) sum += rand() % 100;
  draw_sink = sum;
  std::fill(world.cells.begin(), world.cells.end(), prototype);
  return elapsed_ms(start);
}

double time_generate_ms(World& world, const BlockTypes& block_types) {
  const Clock::time_point start = Clock::now();
  generate_world(world, block_types);
  return elapsed_ms(start);
}

}  // namespace

int main() {
  BlockTypes block_types;
  describe_block_types(block_types);
  auto world = std::make_unique<World>();
  init_world(*world);
  // Best of several runs for both, so a busy machine hurts neither side more.
  double generate_ms = 1e9;
  double floor_ms = 1e9;
  for (int i = 0; i < REPEATS; ++i) {
    floor_ms = std::min(floor_ms, time_floor_ms(*world, block_types[BLOCK_DIRT]));
    generate_ms = std::min(generate_ms, time_generate_ms(*world, block_types));
  }
  printf("terrain_cells: %d cells\n", WORLD_CELLS);
  printf("terrain_bytes_filled: %zu bytes\n", world->cells.size() * sizeof(Block));
  printf("terrain_generate_world: %.3f ms\n", generate_ms);
  printf("terrain_floor: %.3f ms\n", floor_ms);
  printf("terrain_ratio: %.3f x\n", generate_ms / floor_ms);
  return 0;
}
