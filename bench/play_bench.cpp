// Frames the running game delivers in real play, counted from outside it: the
// game runs Fullscreen on the X server named by DISPLAY (its size is the
// screen's) with a preloaded shim time-stamping every buffer swap, while the
// harness walks and jumps the player. Prints frames per second and the
// median, 99th-percentile and worst gaps between frames; asserts nothing.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "frame_gaps.h"
#include "play_input.h"

int main() {
  const double seconds =
      std::getenv("BRIMDELL_PLAY_SECONDS") ? std::atof(std::getenv("BRIMDELL_PLAY_SECONDS")) : 60.0;
  const std::string stamps_path = make_stamps_file();
  if (stamps_path.empty()) return 1;
  GameRun run;
  StartOptions options;
  options.env = {"LD_PRELOAD=" SWAP_STAMPS_LIBRARY,
                 std::string("BRIMDELL_SWAP_STAMPS=") + stamps_path};
  if (!start_game(run, options)) return 1;
  const int w = DisplayWidth(run.x, DefaultScreen(run.x));
  const int h = DisplayHeight(run.x, DefaultScreen(run.x));
  const Window menu = wait_for_window(run, 640, 240);
  Window game = 0;
  if (menu) {
    pump(run, 0.3);
    click(run, menu, 540, 70);  // Fullscreen, then New World
    game = start_new_world(run, w, h);
  }
  if (!game) {
    fprintf(stderr, "the game did not start Fullscreen:\n%s", run.output.c_str());
    unlink(stamps_path.c_str());
    return 1;
  }
  play_and_report(run, game, seconds, 15, "play", w, h, stamps_path);
  unlink(stamps_path.c_str());
  return 0;
}
