// The save file. (Filled in with the save-file work.)
#include "simulation/save_file.h"

#include <cstdio>

void save_world(const World&, const Player&) {}

void load_world(World&, Player& player, const BlockTypes&) {
  printf("No save found\n");
  player.load_failed = 1;
}
