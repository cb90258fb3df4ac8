// When each frame is flipped. Pure arithmetic on the times it is given; no
// clock is read here.
#include "presentation/frame_pacing.h"

#include <algorithm>

namespace {

// Kept clear of the drawing time the window has seen, for the frame that takes a little longer.
constexpr double DRAWN_MARGIN = 0.001;

// Kept clear between the end of a flip and the next tick, for the wake-up itself.
constexpr double TICK_MARGIN = 0.001;

// Frames of the window allowed to be drawn after their offset: one in 120.
constexpr int LATE_FRAMES = 1;

}  // namespace

FramePacing start_frame_pacing(double period) {
  FramePacing pacing{};
  pacing.period = period;
  return pacing;
}

// The earliest phase of the window's wake-ups: the tick's own time, as near as it can be seen.
static double tick_phase(const FramePacing& pacing) {
  return *std::min_element(pacing.wake_phase, pacing.wake_phase + pacing.count);
}

// The value that all but `above` of `values` stay at or under.
static double keep_under(const double* values, int count, int above) {
  double sorted[PACING_WINDOW];
  std::copy(values, values + count, sorted);
  const int at = std::max(0, count - 1 - above);
  std::nth_element(sorted, sorted + at, sorted + count);
  return sorted[at];
}

// How long after its tick a frame is flipped.
static double flip_offset(const FramePacing& pacing, double tick_at) {
  double drawn[PACING_WINDOW];
  for (int i = 0; i < pacing.count; ++i) drawn[i] = pacing.drawn_phase[i] - tick_at;
  const double drawing = keep_under(drawn, pacing.count, LATE_FRAMES) + DRAWN_MARGIN;
  const double flipping = keep_under(pacing.flip_seconds, pacing.count, pacing.count / 10);
  return std::min(drawing, pacing.period - flipping - TICK_MARGIN);
}

double plan_flip(FramePacing& pacing, uint64_t tick, double woke_at, double drawn_at) {
  const double periods = static_cast<double>(tick) * pacing.period;
  pacing.wake_phase[pacing.next] = woke_at - periods;
  pacing.drawn_phase[pacing.next] = drawn_at - periods;
  pacing.flip_seconds[pacing.next] = 0;
  pacing.next = (pacing.next + 1) % PACING_WINDOW;
  pacing.count = std::min(pacing.count + 1, PACING_WINDOW);
  if (pacing.count < PACING_WARM_UP) return drawn_at;
  const double tick_at = tick_phase(pacing);
  return std::max(drawn_at, tick_at + periods + flip_offset(pacing, tick_at));
}

void note_flip(FramePacing& pacing, double seconds) {
  const int last = (pacing.next + PACING_WINDOW - 1) % PACING_WINDOW;
  pacing.flip_seconds[last] = seconds;
}
