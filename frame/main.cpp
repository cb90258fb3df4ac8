// Brimdell's entry: start up, build the world, start the threads, run the
// loop, shut down.
#include <cstdio>
#include <memory>

#include "frame/game.h"
#include "frame/sys_console.h"
#include "frame/sys_display.h"
#include "frame/system.h"

static FrameState frame;

int main() {
  keep_console_current();
  auto game = std::make_unique<GameState>();
  printf("Starting Brimdell 0.69! Please note that this is mainly a debug window.\n");
  init_system(frame);
  build_world(frame, *game);
  start_threads(frame, *game);
  run_event_loop(frame, *game);
  shut_down(frame, *game);
  printf("Quitting, Thanks for playing!\n");
  // Logging out right after the game: the display may end now.
  let_display_go();
  al_rest(1.0);
  return 0;
}
