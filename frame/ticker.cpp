// The tick thread. It reads only the steady clock, and sleeps with the
// library's relative rest, which no change of the wall clock lengthens.
#include "frame/ticker.h"

#include <chrono>

#include "simulation/sys_thread.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// How many ticks `elapsed_ns` nanoseconds since the start hold, ticks
// `period_ns` apart: a tick falls at the end of each whole period.
uint64_t ticks_due(int64_t elapsed_ns, int64_t period_ns) {
  if (elapsed_ns <= 0 || period_ns <= 0) return 0;
  return static_cast<uint64_t>(elapsed_ns / period_ns);
}

int64_t nanoseconds_since(SteadyClock::time_point start) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now() - start).count();
}

// Posts every tick due by now, numbered on from `posted`.
void post_due_ticks(Ticker& ticker, int64_t elapsed_ns, int64_t period_ns, uint64_t& posted) {
  const uint64_t due = ticks_due(elapsed_ns, period_ns);
  while (posted < due) {
    ALLEGRO_EVENT event{};
    event.user.type = TICK_EVENT;
    event.user.data1 = static_cast<intptr_t>(++posted);
    al_emit_user_event(&ticker.source, &event, nullptr);
  }
}

void* tick_thread(ALLEGRO_THREAD* thread, void* raw) {
  Ticker& ticker = *static_cast<Ticker*>(raw);
  name_worker_thread("ticks");
  const auto period_ns = static_cast<int64_t>(ticker.period_s * 1e9);
  const SteadyClock::time_point start = SteadyClock::now();
  uint64_t posted = 0;
  while (!al_get_thread_should_stop(thread)) {
    post_due_ticks(ticker, nanoseconds_since(start), period_ns, posted);
    // Until the next tick's time, looked at again after every rest.
    const int64_t next_ns = static_cast<int64_t>(posted + 1) * period_ns;
    const int64_t left_ns = next_ns - nanoseconds_since(start);
    if (left_ns > 0) al_rest(static_cast<double>(left_ns) / 1e9);
  }
  return nullptr;
}

}  // namespace

bool init_ticker(Ticker& ticker, double period_s) {
  al_init_user_event_source(&ticker.source);
  ticker.period_s = period_s;
  ticker.thread = al_create_thread(tick_thread, &ticker);
  if (ticker.thread) return true;
  al_destroy_user_event_source(&ticker.source);
  return false;
}

void start_ticker(Ticker& ticker) { al_start_thread(ticker.thread); }

void release_ticker(Ticker& ticker) {
  if (ticker.thread) {
    al_destroy_thread(ticker.thread);  // asks it to stop and joins it
    ticker.thread = nullptr;
  }
  al_destroy_user_event_source(&ticker.source);
}
