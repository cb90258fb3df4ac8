// When the render thread shows each frame. Drawing a frame takes more or less
// time from tick to tick (the cores are shared with the X server and the rest
// of the machine), and a frame flipped the moment it is drawn reaches the
// screen at uneven intervals. So a frame is flipped at a steady offset after
// its tick: late enough that nearly every frame is drawn by then, early enough
// that the flip is over before the next tick. Pure arithmetic on times in
// seconds, no Allegro or GL.
#pragma once

#include <cstdint>

// Frames remembered: two seconds at 60 ticks a second.
constexpr int PACING_WINDOW = 120;

// Frames seen before any flip waits; until then each is flipped when drawn.
constexpr int PACING_WARM_UP = 30;

// The render thread's record of its recent frames. Times are seconds on one
// clock; a "phase" is a time less its tick's number of periods, so the frames
// of a steady clock share one phase.
struct FramePacing {
  double period;                       // seconds between ticks
  double wake_phase[PACING_WINDOW];    // when each frame's wake-up arrived
  double drawn_phase[PACING_WINDOW];   // when each frame was wholly drawn
  double flip_seconds[PACING_WINDOW];  // how long each flip took
  int count;                           // frames recorded, at most PACING_WINDOW
  int next;                            // the slot the next frame takes
};

// A fresh record for ticks `period` seconds apart.
FramePacing start_frame_pacing(double period);

// Records a frame of tick `tick` (the count of wake-ups posted when it was
// woken), which woke at `woke_at` and was wholly drawn at `drawn_at`, and
// returns when to flip it: never before `drawn_at`. The tick's own time is
// taken as the earliest phase any recent wake-up came at, since a wake-up is
// only ever late; the offset is the drawing time that every frame of the
// window but the slowest kept within, plus a margin, and it is cut so that the
// drawing and the flip together fit in one period.
double plan_flip(FramePacing& pacing, uint64_t tick, double woke_at, double drawn_at);

// Records how long the last frame's flip took, for keeping later flips inside the period.
void note_flip(FramePacing& pacing, double seconds);
