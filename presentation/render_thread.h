// The render thread: one frame per wake-up, drawn through the camera that
// follows the player. The only thread that draws to the game display.
#pragma once

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>

#include "presentation/camera.h"
#include "presentation/gl_blit.h"
#include "presentation/image_sheet.h"
#include "presentation/terrain_picture.h"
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

// How a frame puts the terrain picture on the screen: decided at the first
// frame that has a picture, then kept.
enum TerrainPath : uint8_t { TERRAIN_UNDECIDED, TERRAIN_BLIT, TERRAIN_DRAW };

// What the render thread keeps from frame to frame. Its own: no other thread
// touches it. The camera is not kept; each frame computes it afresh.
struct RenderState {
  Enemy* enemies[ENEMY_COUNT];  // the thread's own list, copied from RenderArgs at start
  TerrainPicture terrain;       // the world at one pixel per cell, refreshed when it changes
  TerrainPath terrain_path;     // blit onto the backbuffer, or draw where that cannot be had
  GlBlit blit;                  // the blit's entry points and the surfaces it copies from,
                                // once terrain_path is TERRAIN_BLIT
  bool bar_tried;               // the HUD bar's copy has been asked for, made or not
  ImageSheet sheet;             // the figures and the HUD's small images, drawn from one texture
};

// Copies the enemy references out of `args` into a fresh state. Render thread, at start.
void start_render_state(RenderState& state, const RenderArgs& args);

// Draws one whole frame onto the calling thread's current target: the cells
// the camera shows and black around them, the HUD, the enemies 0..24 (those
// with an image) and the player, from one reading of the player. Images still
// in memory are made video bitmaps of the thread's display first; the terrain
// is copied by the framebuffer blit onto a backbuffer that allows it, and
// drawn otherwise (saying so once on the console); with the terrain copied
// from the world at full size, the HUD's bar is copied too when its image is
// opaque; drawing is held for the rest of the HUD and the figures, whose small
// images are drawn from one sheet, so the figures are one draw. Does not
// flip. Render thread only.
void draw_frame(RenderState& state, const RenderArgs& args);

// Puts the frame's backdrop onto `target`, the calling thread's target: the
// terrain of `camera` and black around it, copied by the blit from the world
// at full size (black copied where it fits the black surface), else
// stretched from the picture or drawn (see draw_frame), the sky it shows down
// to the HUD strip cleared to the sky's colour; and with the terrain copied,
// the HUD's bar at its place on a screen screen_h high, copied when its image
// is opaque. Returns the bar image still to be drawn with the HUD: bar_image,
// or null when copied. The first part of every frame. Render thread only.
ALLEGRO_BITMAP* put_backdrop(RenderState& state, const Camera& camera, int32_t screen_h,
                             ALLEGRO_BITMAP* bar_image, ALLEGRO_BITMAP* target);

// Releases what the state made. Render thread, on its way out.
void release_render_state(RenderState& state);

// Thread body given to al_create_thread with a RenderArgs: reports in, then
// waits, draws and flips until asked to stop, and reports out. Each frame is
// flipped once wholly drawn, at the steady offset after its tick that the
// frame pacing plans. Returns null.
void* render_thread(ALLEGRO_THREAD* thread, void* args);
