// Start-up of the library, the devices, the font, the player and the worker
// threads, and the frame's objects that live for the whole run.
#pragma once

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>

#include "frame/ticker.h"
#include "presentation/render_thread.h"
#include "simulation/enemy.h"
#include "simulation/player.h"

// Everything the frame makes at start-up; one static instance for the run.
// Written by the main thread before the workers start; the workers reach it
// only through their argument blocks.
struct FrameState {
  ALLEGRO_DISPLAY* display;  // the menu display, then the game display
  ALLEGRO_EVENT_QUEUE* queue;
  Ticker timer;                   // 1/60 s, counted on the steady clock
  ALLEGRO_FONT* font;             // TrueType, size 12
  ALLEGRO_BITMAP* button_image;   // 40 x 40 grey
  ALLEGRO_BITMAP* hud_bar_image;  // screen_w x 10 black
  Player player;                  // main thread only
  PlayerShare player_share;       // what the workers read
  ALLEGRO_THREAD* render_thread;
  RenderArgs render_args;
  ALLEGRO_THREAD* enemy_threads[ENEMY_COUNT];
  EnemyArgs enemy_args[ENEMY_COUNT];
  Enemy enemies[ENEMY_COUNT];
};

// Brings up the library, the menu display, queue, mouse, keyboard, timer and
// font, sets up the player, runs the start menu and creates (not starts) the
// worker threads. Ends the process with status 1 on any failure. Main thread.
void init_system(FrameState& frame);
