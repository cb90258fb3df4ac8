// The enemies: each runs on its own thread, chasing the player one step per wake-up.
#pragma once

#include <allegro5/allegro.h>

#include "simulation/player.h"
#include "simulation/worker_wake.h"
#include "world/world.h"

// The argument block of one enemy thread; filled by the main thread before the
// thread starts and unchanged afterwards.
struct EnemyArgs {
  WorkerWake wake;      // the thread's own mutex, condition and wake count
  int32_t index;        // 0..24: start offset and console lines
  Enemy* enemy;         // the thread's own record
  World* world;         // read under world->guard (shared)
  PlayerShare* player;  // the published player
};

// Thread body given to al_create_thread with an EnemyArgs. Returns null.
void* enemy_thread(ALLEGRO_THREAD* thread, void* args);
