// When frames are flipped: runs of simulated frames (ticks on a steady clock,
// wake-ups and drawing that come late by differing amounts) fed through the
// pacing, checking that flips come at even intervals, never before a frame is
// drawn, and always leave the flip room before the next tick.
#include "presentation/frame_pacing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr double PERIOD = 1.0 / 60;
constexpr double MS = 1e-3;
// Where the simulated clock stands when the game's tick 0 falls.
constexpr double CLOCK_AT_TICK_0 = 5000.0;

// A deterministic spread of numbers in [0, 1).
struct Spread {
  uint32_t state;
};

double draw_spread(Spread& spread) {
  spread.state = spread.state * 1664525u + 1013904223u;
  return (spread.state >> 8) / 16777216.0;
}

struct Frame {
  uint64_t tick;
  double woke_at, drawn_at, flip_at;
};

// One frame of tick `tick`: how late its wake-up came and how long it took to
// draw and to flip.
struct FrameCosts {
  double wake_late, drawing, flipping;
};

Frame run_frame(FramePacing& pacing, uint64_t tick, const FrameCosts& costs) {
  Frame frame;
  frame.tick = tick;
  frame.woke_at = CLOCK_AT_TICK_0 + static_cast<double>(tick) * PERIOD + costs.wake_late;
  frame.drawn_at = frame.woke_at + costs.drawing;
  frame.flip_at = plan_flip(pacing, tick, frame.woke_at, frame.drawn_at);
  note_flip(pacing, costs.flipping);
  return frame;
}

double tick_time(uint64_t tick) { return CLOCK_AT_TICK_0 + static_cast<double>(tick) * PERIOD; }

// The 99th-percentile gap between consecutive times, in seconds.
double p99_gap(const std::vector<double>& times) {
  std::vector<double> gaps;
  for (size_t i = 1; i < times.size(); ++i) gaps.push_back(times[i] - times[i - 1]);
  std::sort(gaps.begin(), gaps.end());
  return gaps[static_cast<size_t>(0.99 * static_cast<double>(gaps.size() - 1))];
}

// Frames drawn in 4-6 ms after wake-ups up to 1 ms late, with one wake-up in
// 25 held back 4 ms and one drawing in 50 slowed by 4 ms, as on a shared
// machine: the flips come at even intervals where flipping on drawing would not.
TEST(FramePacing, FlipsComeAtEvenIntervalsWhenDrawingTimesVary) {
  FramePacing pacing = start_frame_pacing(PERIOD);
  Spread spread{7};
  std::vector<double> paced, unpaced;
  for (uint64_t tick = 1; tick <= 1200; ++tick) {
    FrameCosts costs{1 * MS * draw_spread(spread), 4 * MS + 2 * MS * draw_spread(spread), 1 * MS};
    if (tick % 25 == 0) costs.wake_late += 4 * MS;
    if (tick % 50 == 7) costs.drawing += 4 * MS;
    const Frame frame = run_frame(pacing, tick, costs);
    ASSERT_GE(frame.flip_at, frame.drawn_at) << "tick " << tick;
    if (tick <= PACING_WINDOW) continue;
    // The flip is over before the next tick, so the next frame starts on time.
    if (frame.flip_at > frame.drawn_at) {
      EXPECT_LE(frame.flip_at + 1 * MS, tick_time(tick + 1)) << "tick " << tick;
    }
    paced.push_back(frame.flip_at);
    unpaced.push_back(frame.drawn_at);
  }
  EXPECT_GT(p99_gap(unpaced), PERIOD + 3 * MS);
  EXPECT_LT(p99_gap(paced), PERIOD + 0.1 * MS);
}

// Frames that all take the same time: where the flip falls after the tick.
TEST(FramePacing, OffsetFollowsDrawingAndLeavesRoomToFlip) {
  struct Row {
    const char* name;
    double drawing_ms, flipping_ms;
    double flip_after_tick_ms;  // where the flip of a steady frame falls
  };
  const Row rows[] = {
      {"quick frame waits one margin past its drawing", 5, 1, 5 + 1},
      {"slower frame, same margin", 9, 2, 9 + 1},
      // 14 ms of drawing + 1 ms margin + 2 ms of flip would overrun the period.
      {"offset cut to leave the flip its time", 13.5, 2, 1000 / 60.0 - 2 - 1},
      {"frame drawn past the cut flips when drawn", 15, 2, 15},
      {"frame longer than the period flips when drawn", 20, 2, 20},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FramePacing pacing = start_frame_pacing(PERIOD);
    Frame frame{};
    for (uint64_t tick = 1; tick <= 200; ++tick) {
      frame = run_frame(pacing, tick, {0, row.drawing_ms * MS, row.flipping_ms * MS});
    }
    EXPECT_NEAR((frame.flip_at - tick_time(frame.tick)) / MS, row.flip_after_tick_ms, 1e-6);
  }
}

// Until the pacing has seen enough frames it has no offset to keep, and each
// frame is flipped as soon as it is drawn.
TEST(FramePacing, FirstFramesFlipWhenDrawn) {
  FramePacing pacing = start_frame_pacing(PERIOD);
  for (uint64_t tick = 1; tick < PACING_WARM_UP; ++tick) {
    const Frame frame = run_frame(pacing, tick, {0, 3 * MS, 1 * MS});
    EXPECT_EQ(frame.flip_at, frame.drawn_at) << "tick " << tick;
  }
  const Frame frame = run_frame(pacing, PACING_WARM_UP, {0, 3 * MS, 1 * MS});
  EXPECT_GT(frame.flip_at, frame.drawn_at);
}

// A wake-up is only ever late, so the tick's own time is the earliest any
// came at. Late ones, ticks the render thread missed while busy, and a burst
// of ticks after the main thread stood still keep the flips on that clock,
// with room for the flip before the next tick even when the late wake-ups
// would have the offset run past it.
TEST(FramePacing, FlipsKeepToTheTicksWhateverTheWakeUps) {
  FramePacing pacing = start_frame_pacing(PERIOD);
  uint64_t tick = 0;
  for (int i = 0; i < 300; ++i) {
    const bool late = i % 10 == 3;
    // Every 40 frames the render thread sees two ticks at once; at frame 200
    // the main thread stood still for six ticks and the wake-up came 4 ms late.
    tick += i % 40 == 0 ? 2 : (i == 200 ? 6 : 1);
    const double wake_late = (late ? 4 * MS : 0.3 * MS) + (i == 200 ? 4 * MS : 0);
    const Frame frame = run_frame(pacing, tick, {wake_late, 11 * MS, 1 * MS});
    if (i < PACING_WINDOW || late || i == 200) continue;
    // The late frames are drawn 15 ms after the tick; waiting for them would
    // leave no time to flip before the next one, 0.3 ms after the tick.
    EXPECT_NEAR((frame.flip_at - tick_time(tick)) / MS, 0.3 + 1000 / 60.0 - 1 - 1, 1e-6)
        << "frame " << i;
  }
}

}  // namespace
