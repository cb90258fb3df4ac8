// The render thread: one frame per wake-up, drawn through the camera that
// follows the player. The only thread that draws to the game display.
#pragma once

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>

#include "simulation/player.h"
#include "simulation/worker_wake.h"
#include "world/block.h"
#include "world/world.h"

// The render thread's argument block; complete before the thread starts and
// unchanged afterwards.
struct RenderArgs {
  ALLEGRO_FONT* font;             // HUD text, size 12
  WorkerWake wake;                // the thread's own mutex, condition and wake count
  ALLEGRO_BITMAP* button_image;   // 40 x 40 grey, behind Save and Load
  ALLEGRO_BITMAP* hud_bar_image;  // screen_w x 10 black strip
  ALLEGRO_DISPLAY* display;       // the game display; the main thread has released it
  const BlockTypes* block_types;  // the seven prototypes
  const World* world;             // read under world->guard (shared)
  PlayerShare* player;            // the published player
  Enemy* enemies[ENEMY_COUNT];    // slot k is Enemy k
};

// Thread body given to al_create_thread with a RenderArgs. Returns null.
void* render_thread(ALLEGRO_THREAD* thread, void* args);
