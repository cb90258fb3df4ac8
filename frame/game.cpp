// The game's life after start-up: world, threads, event loop, shutdown.
#include "frame/game.h"

#include <cstdio>

#include "frame/sys_display.h"
#include "presentation/sys_gl.h"
#include "simulation/mouse.h"
#include "simulation/movement.h"
#include "simulation/save_file.h"
#include "world/terrain.h"

void build_world(FrameState& frame, GameState& game) {
  printf("Loading Blocks\n");
  init_block_types(game.block_types);
  init_world(game.world);
  Player& player = frame.player;
  if (player.load_requested) {
    printf("Loading a saved world\n");
    load_world(game.world, player, game.block_types);
    if (player.load_failed == 1) {
      printf("Error Loading, making a new world instead.\n");
      generate_world(game.world, game.block_types);
      player.load_failed = 0;
    }
  } else {
    printf("Generating a New World\n");
    generate_world(game.world, game.block_types);
  }
  publish_player(frame.player_share, player);
  // The render thread draws to the game display from now on; an OpenGL
  // context may be current in one thread only, so the main thread lets go.
  al_set_target_bitmap(nullptr);
}

namespace {

constexpr double SAVE_GRACE_SECONDS = 3.0;  // how long a lost display waits for a save

SaveWriter* saves_in_play = nullptr;  // set by the main thread before the hook is installed

// A lost display ends the game at once, but a save on its way to the disk
// gets a few seconds to land; if it takes longer, the previous save stays.
void let_saves_land() { wait_for_saves_for(*saves_in_play, SAVE_GRACE_SECONDS); }

}  // namespace

void start_threads(FrameState& frame, GameState& game) {
  start_save_writer(game.saves);
  saves_in_play = &game.saves;
  set_display_lost_hook(let_saves_land);
  start_ticker(frame.timer);
  printf("Threads, report in team!\n");
  frame.render_args.block_types = &game.block_types;
  frame.render_args.world = &game.world;
  al_start_thread(frame.render_thread);
  for (int i = 0; i < ENEMY_COUNT; ++i) {
    EnemyArgs& args = frame.enemy_args[i];
    args.player = &frame.player_share;
    args.world = &game.world;
    args.enemy = &frame.enemies[i];
    args.enemy->tick = &game.tick_count;
    args.index = i;
    al_start_thread(frame.enemy_threads[i]);
  }
}

// One tick: wake the renderer and the enemies, then step the player.
static void run_tick(FrameState& frame, GameState& game) {
  wake_worker(frame.render_args.wake);
  for (EnemyArgs& args : frame.enemy_args) wake_worker(args.wake);
  update_player(frame.player, game.world, game.tick_count, game.jump_end);
}

void run_event_loop(FrameState& frame, GameState& game) {
  ALLEGRO_EVENT event;
  for (;;) {
    al_wait_for_event(frame.queue, &event);
    if (event.type == ALLEGRO_EVENT_DISPLAY_CLOSE) return;
    switch (event.type) {
      case ALLEGRO_EVENT_MOUSE_BUTTON_DOWN:
        handle_mouse_down(event, game.world, game.block_types, frame.player, game.saves);
        break;
      case ALLEGRO_EVENT_KEY_DOWN:
      case ALLEGRO_EVENT_KEY_UP: handle_key(event, frame.player); break;
      case ALLEGRO_EVENT_KEY_CHAR: handle_key_repeat(event, frame.player); break;
      // Keys let go in another window never send their key-up here.
      case ALLEGRO_EVENT_DISPLAY_SWITCH_OUT: release_held_keys(frame.player); break;
      case TICK_EVENT: run_tick(frame, game); break;
      default: continue;
    }
    publish_player(frame.player_share, frame.player);
  }
}

void shut_down(FrameState& frame, GameState& game) {
  // A save clicked just before closing still reaches the disk, and says so.
  stop_save_writer(game.saves);
  set_display_lost_hook(nullptr);
  printf("Stopping threads\n");
  for (int i = 0; i < ENEMY_COUNT; ++i)
    stop_worker(frame.enemy_args[i].wake, frame.enemy_threads[i]);
  printf("Stopping renderer\n");
  stop_worker(frame.render_args.wake, frame.render_thread);
  release_ticker(frame.timer);
  al_destroy_event_queue(frame.queue);
  forget_game_window(frame.display);
  destroy_game_display(frame.display);
}
