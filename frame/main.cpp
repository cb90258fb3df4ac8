// Brimdell's entry: start up, build the world, start the threads, run the
// loop, shut down.
#include <cstdio>
#include <memory>

#include "frame/game.h"
#include "frame/system.h"

static FrameState frame;

int main() {
  // The console is the game's log; keep it current line by line even when piped.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  auto game = std::make_unique<GameState>();
  printf("Starting Brimdell 0.69! Please note that this is mainly a debug window.\n");
  init_system(frame);
  build_world(frame, *game);
  start_threads(frame, *game);
  run_event_loop(frame, *game);
  shut_down(frame, *game);
  printf("Quitting, Thanks for playing!\n");
  al_rest(1.0);
  return 0;
}
