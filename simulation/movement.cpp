// Movement and collision. (Filled in with the movement work.)
#include "simulation/movement.h"

bool span_clear(Block, Block, float) { return false; }
bool can_step_left(Block, Block, float) { return false; }
bool can_step_right(Block, Block, float) { return false; }
Block cell_for_collision(const World&, int, int) { return Block{}; }
void update_player(Player&, const World&, std::atomic<uint32_t>& tick_count, int32_t&) {
  tick_count.fetch_add(1);
}
