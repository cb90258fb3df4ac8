// The game's 60 Hz tick: a thread of its own counts the periods on the steady
// clock and posts one event per tick. The library's own timer counts on the
// wall clock, so a clock set back froze the game for as long as it was set
// back, and a clock set forward made it race through the difference.
#pragma once

#include <allegro5/allegro.h>

#include <cstdint>

// The type of a tick's event; its user.data1 is the tick's number, from 1.
constexpr ALLEGRO_EVENT_TYPE TICK_EVENT = ALLEGRO_GET_EVENT_TYPE('B', 'T', 'i', 'k');

// The tick source. Written by the main thread before the thread starts and
// after it has been joined; the thread reads `period_s` and posts to `source`,
// which the library guards.
struct Ticker {
  ALLEGRO_EVENT_SOURCE source;  // registered with the game's queue
  ALLEGRO_THREAD* thread;       // null until made, and again once joined
  double period_s;              // seconds between ticks
};

// Makes the event source and the thread (not started). False when the thread
// cannot be made. Main thread, start-up.
bool init_ticker(Ticker& ticker, double period_s);

// Starts posting ticks: the first one period from now; ticks missed while the
// thread was held up are posted at once when it runs again. Main thread.
void start_ticker(Ticker& ticker);

// Stops the thread and waits for it (it posts no tick after this returns), then
// destroys the event source. Main thread, shutdown.
void release_ticker(Ticker& ticker);
