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

// Once the figure has landed, walks and jumps for `seconds`, closes the game
// (waiting up to `exit_seconds` for it to end) and prints the frames of that
// stretch, as `what` at w x h, from the stamps the shim wrote to `stamps_path`.
inline void play_and_report(GameRun& run, Window game, double seconds, double exit_seconds,
                            const char* what, int w, int h, const std::string& stamps_path) {
  pump(run, 3.0);  // the figure lands, the enemies set out
  double load[1] = {0};
  getloadavg(load, 1);
  const double from = now_seconds();
  walk_and_jump(run, game, seconds);
  const double to = now_seconds();
  close_window(run, game);
  wait_exit(run, exit_seconds);
  finish_game(run);
  char size[32];
  snprintf(size, sizeof size, "%dx%d", w, h);
  print_gap_figures(what, size, read_stamps(stamps_path, from, to));
  printf("%s %s seconds walked and jumped: %.0f s\n", what, size, to - from);
  printf("%s %s load average when play began: %.2f\n", what, size, load[0]);
}
