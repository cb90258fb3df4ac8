// Enemy threads. (The step is filled in with the enemy work.)
#include "simulation/enemy.h"

#include <cstdio>

void* enemy_thread(ALLEGRO_THREAD* thread, void* raw_args) {
  EnemyArgs& args = *static_cast<EnemyArgs*>(raw_args);
  printf("Enemy Thread #%d reporting in!\n", args.index);
  uint64_t wakes_seen = 0;
  while (!al_get_thread_should_stop(thread)) {
    wait_for_wake(args.wake, wakes_seen);
  }
  printf("Enemy thread #%d, shutting down!\n", args.index);
  return nullptr;
}
