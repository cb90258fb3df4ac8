// The save file "BrimdellSave.wld": the player and every cell, field by field
// at fixed little-endian offsets. It lives beside the Player record it stores.
#pragma once

#include "simulation/player.h"
#include "world/block.h"
#include "world/world.h"

// Writes the player and the world to the save file. Main thread.
void save_world(const World& world, const Player& player);

// Reads the save file into the world and the player (all but image and
// load_failed); sets load_failed to 1 when the file cannot be used, else 0. Main thread.
void load_world(World& world, Player& player, const BlockTypes& block_types);
