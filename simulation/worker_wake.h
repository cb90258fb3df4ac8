// The wake-up and stop protocol shared by the render thread and the enemy
// threads: the main thread wakes each worker once per tick and once at
// shutdown; no wake-up is ever lost.
#pragma once

#include <allegro5/allegro.h>

#include <cstdint>

// Every worker names itself at its start; the calls differ by system.
#include "simulation/sys_thread.h"

// Seconds between ticks: the main thread wakes every worker 60 times a second.
constexpr double TICK_SECONDS = 1.0 / 60;

// One worker's wake-up state. A wake is a count, not a signal, so a wake that
// comes while the worker is busy is still seen when it next waits; the worker
// then takes a single step for however many wakes it missed.
struct WorkerWake {
  ALLEGRO_MUTEX* mutex;   // guards wakes_posted and stop_requested; held only around the wait
  ALLEGRO_COND* cond;     // broadcast by the main thread once per tick and at shutdown
  uint64_t wakes_posted;  // written by the main thread under `mutex`
  bool stop_requested;    // written by the main thread under `mutex`
};

// Makes the worker's condition variable and mutex. Main thread, start-up.
// False when either cannot be made.
bool init_worker_wake(WorkerWake& wake);

// Wakes the worker for one step. Main thread.
void wake_worker(WorkerWake& wake);

// Blocks the calling worker until a wake newer than `wakes_seen` or a stop
// request arrives, then records the wakes as seen. Worker thread.
void wait_for_wake(WorkerWake& wake, uint64_t& wakes_seen);

// Asks the worker to stop, wakes it and joins it (al_destroy_thread), so the
// worker takes at most one more step. Main thread, shutdown.
void stop_worker(WorkerWake& wake, ALLEGRO_THREAD* thread);
