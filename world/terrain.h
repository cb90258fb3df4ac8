// Terrain generation: sky, grass and dirt topsoil, dirt, stone and gold below,
// and an undiggable bottom row. Only generate_world touches the C library's
// generator; the rules themselves take their draws from whatever they are given.
#pragma once

#include "world/block.h"
#include "world/world.h"

// Where the terrain's draws come from: one call per cell, returning a
// non-negative value as rand() does. The game hands in the C library's rand.
struct TerrainDraws {
  int (*draw)(void* state);  // called on the generating thread only
  void* state;               // passed to every call, untouched by the generator
};

// Draws straight from the C library's rand(), seeded by whoever calls srand.
TerrainDraws c_library_draws();

// Overwrites every cell with a new random terrain: one draw per cell in
// storage order (column by column, 480 rows each, sky and floor included).
// Holds world.guard exclusively for the whole fill and bumps version once.
// Main thread, before the workers start.
void generate_terrain(World& world, const BlockTypes& block_types, TerrainDraws draws);

// Seeds rand() from the clock's whole seconds and generates the terrain from
// it, so two starts in the same second build the same world. Main thread,
// before the workers start.
void generate_world(World& world, const BlockTypes& block_types);
