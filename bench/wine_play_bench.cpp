// Frames the Windows game delivers in real play under Wine, counted from
// outside it as for the Linux game: the .exe runs in a 1680 x 1050 window on
// an Xvfb of its own with openbox, in a fresh Wine prefix, with the
// swap-stamping shim preloaded into the Wine loader, while the harness walks
// and jumps the player. Prints frames per second and the median,
// 99th-percentile and worst gaps between frames; asserts nothing.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "e2e/harness.h"
#include "e2e/wine.h"
#include "frame_gaps.h"
#include "play_input.h"

namespace {

constexpr int SCREEN_W = 1920, SCREEN_H = 1200;  // room for the framed window
constexpr int GAME_W = 1680, GAME_H = 1050;

// Starts the .exe with the shim, chooses 1680 x 1050 and a new world. 0 on failure.
Window start_windows_game(GameRun& run, const WinePrefix& prefix, const std::string& exe,
                          const std::string& stamps_path) {
  StartOptions options = under_wine(prefix, exe);
  options.env.push_back("LD_PRELOAD=" SWAP_STAMPS_LIBRARY);
  options.env.push_back("BRIMDELL_SWAP_STAMPS=" + stamps_path);
  if (!start_game(run, options)) return 0;
  const Window menu = wait_for_window(run, 640, 240, 30);
  if (!menu) return 0;
  pump(run, 0.3);
  click(run, menu, 390, 70);                        // 1680x1050, then New World
  return start_new_world(run, GAME_W, GAME_H, 20);  // Wine makes its first GL context slowly
}

}  // namespace

int main() {
  const double seconds =
      std::getenv("BRIMDELL_PLAY_SECONDS") ? std::atof(std::getenv("BRIMDELL_PLAY_SECONDS")) : 60.0;
  const std::string exe = find_windows_game();
  if (exe.empty()) {
    fprintf(stderr, "No Windows game built (scripts/package-windows makes it)\n");
    return 1;
  }
  WineSession session;
  std::string error;
  if (!start_wine_session(session, SCREEN_W, SCREEN_H, error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const std::string stamps_path = make_stamps_file();
  if (stamps_path.empty()) return 1;
  GameRun run;
  const Window game = start_windows_game(run, session.prefix, exe, stamps_path);
  if (!game) {
    fprintf(stderr, "the Windows game did not start at %dx%d:\n%s", GAME_W, GAME_H,
            run.output.c_str());
    unlink(stamps_path.c_str());
    return 1;
  }
  play_and_report(run, game, seconds, 30, "wine play", GAME_W, GAME_H, stamps_path);
  unlink(stamps_path.c_str());
  return 0;
}
