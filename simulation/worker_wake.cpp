// Wake-up and stop protocol of the worker threads.
#include "simulation/worker_wake.h"

bool init_worker_wake(WorkerWake& wake) {
  wake.cond = al_create_cond();
  wake.mutex = al_create_mutex();
  wake.wakes_posted = 0;
  wake.stop_requested = false;
  return wake.cond != nullptr && wake.mutex != nullptr;
}

void wake_worker(WorkerWake& wake) {
  al_lock_mutex(wake.mutex);
  ++wake.wakes_posted;
  al_unlock_mutex(wake.mutex);
  al_broadcast_cond(wake.cond);
}

void wait_for_wake(WorkerWake& wake, uint64_t& wakes_seen) {
  al_lock_mutex(wake.mutex);
  // The count is tested under the mutex, so a wake posted between the
  // worker's stop test and this wait cannot slip by.
  while (wake.wakes_posted == wakes_seen && !wake.stop_requested) {
    al_wait_cond(wake.cond, wake.mutex);
  }
  wakes_seen = wake.wakes_posted;
  al_unlock_mutex(wake.mutex);
}

void stop_worker(WorkerWake& wake, ALLEGRO_THREAD* thread) {
  al_set_thread_should_stop(thread);
  al_lock_mutex(wake.mutex);
  wake.stop_requested = true;
  al_unlock_mutex(wake.mutex);
  al_broadcast_cond(wake.cond);
  al_destroy_thread(thread);
}
