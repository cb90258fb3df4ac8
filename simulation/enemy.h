// The enemies: each runs on its own thread, chasing the player one step per
// wake-up. The start and the step are pure rules; only enemy_thread touches
// Allegro (its thread, its wake-ups and its one image).
#pragma once

#include <allegro5/allegro.h>

#include <atomic>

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

// Where the render thread draws an enemy, in screen pixels.
struct ScreenPoint {
  float x;
  float y;
};

// Puts an enemy at its start: the player's position, 500 + 50 * index world
// pixels to the right, brought inside the world (0..7190 x 0..4780); jump
// state cleared. Leaves screen_x, screen_y and image alone. Pure; own thread.
void init_enemy(Enemy& enemy, const Player& player, int32_t index);

// One step toward the player: sideways 1 px, jump while lower than the player,
// fall with no floor limit (world pixels; tick_count compared unsigned and
// read afresh for each comparison, as the main thread may count a tick
// meanwhile). Writes x, y, jump_end and on_ground and returns where the enemy
// is drawn. No Allegro; the caller holds world.guard shared.
ScreenPoint step_enemy(Enemy& enemy, const Player& player, const World& world,
                       const std::atomic<uint32_t>& tick_count);

// The screen position of a figure at world (x, y), by the enemies' own clamps
// at the world's edges against the player's position and screen size. Pure.
ScreenPoint enemy_screen_position(float x, float y, const Player& player);

// Thread body given to al_create_thread with an EnemyArgs: reports in, sets
// the enemy up, then takes one step per wake-up until asked to stop. Returns null.
void* enemy_thread(ALLEGRO_THREAD* thread, void* args);
