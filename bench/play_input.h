// The player's part in the play benchmarks: walking and jumping through the
// end-to-end harness's real X input, as a player at the keyboard does.
#pragma once

#include <X11/keysym.h>

#include "e2e/harness.h"
#include "frame_gaps.h"

// Walks right and left in turns, jumping every 0.6 s, for `seconds`.
inline void walk_and_jump(GameRun& run, Window game, double seconds) {
  const double end = now_seconds() + seconds;
  for (int leg = 0; now_seconds() < end; ++leg) {
    const unsigned long key = leg % 2 ? XK_Left : XK_Right;
    send_key(run, game, key, true);
    for (int i = 0; i < 5 && now_seconds() < end; ++i) {
      tap_key(run, game, XK_Up);
      pump(run, 0.6);
    }
    send_key(run, game, key, false);
  }
}
