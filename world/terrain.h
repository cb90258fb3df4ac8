// Terrain generation: sky, grass and dirt topsoil, dirt, stone and gold below,
// and an undiggable bottom row. No Allegro calls.
#pragma once

#include "world/block.h"
#include "world/world.h"

// Overwrites every cell with a new random terrain, seeding rand() from the
// clock. Main thread, before the workers start.
void generate_world(World& world, const BlockTypes& block_types);
