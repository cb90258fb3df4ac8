// Start-up: every failure prints its line and ends the process with status 1.
#include "frame/system.h"

#include <allegro5/allegro_ttf.h>

#include <cstdio>
#include <cstdlib>

#include "frame/menu.h"
#include "frame/sys_display.h"
#include "presentation/sys_gl.h"

// Prints the failure line and ends the process; nothing is released first.
[[noreturn]] static void fail(const char* line) {
  printf("%s", line);
  exit(1);
}

// Makes a bitmap of the given size filled with one colour.
static ALLEGRO_BITMAP* make_filled_bitmap(int w, int h, ALLEGRO_COLOR colour) {
  ALLEGRO_BITMAP* bitmap = al_create_bitmap(w, h);
  al_set_target_bitmap(bitmap);
  al_clear_to_color(colour);
  return bitmap;
}

// The system font first, then the free fallback beside the program.
static ALLEGRO_FONT* load_game_font() {
  printf("Loading Font\n");
  al_init_font_addon();
  al_init_ttf_addon();
  ALLEGRO_FONT* font = al_load_font("C:\\Windows\\Fonts\\tahoma.ttf", 12, 0);
  if (font) return font;
  printf("System font not found, trying ./data/arial.ttf\n");
  font = al_load_font("./data/arial.ttf", 12, 0);
  if (font) return font;
  printf("Unable to find font, you cocked something up... Quitting\n");
  al_rest(2.0);
  exit(1);
}

static void register_event_sources(FrameState& frame) {
  printf("Initializing Event Sources\n");
  al_register_event_source(frame.queue, al_get_display_event_source(frame.display));
  al_register_event_source(frame.queue, al_get_mouse_event_source());
  al_register_event_source(frame.queue, &frame.timer.source);
  al_register_event_source(frame.queue, al_get_keyboard_event_source());
}

static void init_player(FrameState& frame) {
  printf("Initializing Player\n");
  frame.player.image = make_filled_bitmap(10, 20, al_map_rgb(0, 125, 125));
  set_player_defaults(frame.player);
}

static void create_render_thread(FrameState& frame) {
  printf("Creating render thread...\n");
  RenderArgs& args = frame.render_args;
  frame.render_thread = al_create_thread(render_thread, &args);
  if (!frame.render_thread || !init_worker_wake(args.wake))
    fail("Failed to create render thread!\n");
  args.player = &frame.player_share;
  args.display = frame.display;
  args.button_image = frame.button_image;
  args.font = frame.font;
  args.hud_bar_image = frame.hud_bar_image;
  printf("Rndr Test: %d\n", read_player(*args.player).dirt);
}

static void create_enemy_threads(FrameState& frame) {
  printf("Creating enemy threads...\n");
  for (int i = 0; i < ENEMY_COUNT; ++i) {
    EnemyArgs& args = frame.enemy_args[i];
    frame.enemy_threads[i] = al_create_thread(enemy_thread, &args);
    if (!frame.enemy_threads[i] || !init_worker_wake(args.wake))
      fail("Failed to create enemy thread!\n");
    frame.render_args.enemies[i] = &frame.enemies[i];
  }
}

void init_system(FrameState& frame) {
  printf("Initializing System\n");
  al_set_app_name("Brimdell 0.69 - Quorple");
  if (!al_init()) fail("Failed to initialize allegro!\n");
  install_display_lost_handler();
  // The menu draws only when something happens, so it must hear when the
  // window system has thrown its pixels away (another window covered it).
  // OpenGL on every system: X has nothing else, and on Windows the terrain's
  // framebuffer blit needs it (Direct3D drew a quarter of the frames).
  al_set_new_display_flags(ALLEGRO_GENERATE_EXPOSE_EVENTS | ALLEGRO_OPENGL);
  choose_display_shader();
  frame.display = al_create_display(640, 240);
  if (!frame.display) fail("Failed to create display!\n");
  watch_game_window(frame.display);
  frame.queue = al_create_event_queue();
  if (!frame.queue) fail("Failed to create event queue\n");
  if (!al_install_mouse()) fail("Failed to initialize the mouse!\n");
  if (!al_install_keyboard()) fail("Failed to initialize the keyboard!\n");
  if (!init_ticker(frame.timer, TICK_SECONDS)) fail("Failed to initialize the timer!\n");
  frame.font = load_game_font();
  register_event_sources(frame);
  init_player(frame);
  frame.button_image = make_filled_bitmap(40, 40, al_map_rgb(165, 165, 165));
  frame.display = run_menu(frame.player, frame.font, frame.display, frame.queue);
  frame.hud_bar_image = make_filled_bitmap(frame.player.screen_w, 10, al_map_rgb(0, 0, 0));
  publish_player(frame.player_share, frame.player);
  create_render_thread(frame);
  create_enemy_threads(frame);
}
