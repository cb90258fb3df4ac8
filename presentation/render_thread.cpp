// The render thread. It reads the published player, the world under its guard
// and each enemy under the enemy's guard, and writes nothing another thread reads.
#include "presentation/render_thread.h"

#include <cstdio>
#include <mutex>

#include "presentation/camera.h"
#include "presentation/frame_pacing.h"
#include "presentation/hud.h"
#include "presentation/sys_gl.h"

namespace {

// An enemy as this frame draws it, read in one go under its guard.
struct EnemyView {
  ALLEGRO_BITMAP* image;
  float screen_x;
  float screen_y;
};

}  // namespace

void start_render_state(RenderState& state, const RenderArgs& args) {
  for (int k = 0; k < ENEMY_COUNT; ++k) state.enemies[k] = args.enemies[k];
  state.terrain = TerrainPicture{};
  state.terrain_path = TERRAIN_UNDECIDED;
  state.blit = GlBlit{};
  state.bar_tried = false;
  state.sheet = ImageSheet{};
}

// An enemy's image and where its own thread put it; no image until its thread has made one.
static EnemyView read_enemy(Enemy* enemy) {
  if (!enemy) return {nullptr, 0, 0};
  std::lock_guard lock(enemy->guard);
  return {enemy->image, enemy->screen_x, enemy->screen_y};
}

// A memory bitmap drawn onto the display costs a software blit and breaks the
// held batch, so it becomes a video bitmap of this thread's display. A thread
// with no display (drawing into a memory bitmap) leaves it as it is.
static void make_video(ALLEGRO_BITMAP* image) {
  if (!image || !al_get_current_display()) return;
  if (al_get_bitmap_flags(image) & ALLEGRO_MEMORY_BITMAP) al_convert_bitmap(image);
}

// A small image the frame draws is made video and copied onto the sheet.
static void prepare_small_image(ImageSheet& sheet, ALLEGRO_BITMAP* image) {
  make_video(image);
  put_on_sheet(sheet, image);
}

// Everything the frame draws is made video before drawing is held, and the
// small images are put on the sheet, so that the figures are one draw. An
// enemy image is published once and never touched again by its own thread, so
// the conversion and the copy here cannot meet that thread's drawing into it;
// the player's, the buttons' and the markers' images are made at start-up and
// never drawn into again.
static void prepare_images(ImageSheet& sheet, const RenderArgs& args, const Player& player,
                           const EnemyView (&enemies)[ENEMY_COUNT]) {
  make_video(args.hud_bar_image);
  prepare_small_image(sheet, args.button_image);
  for (int type = BLOCK_DIRT; type <= BLOCK_GOLD; ++type)
    prepare_small_image(sheet, (*args.block_types)[type].image);
  for (const EnemyView& enemy : enemies) prepare_small_image(sheet, enemy.image);
  prepare_small_image(sheet, player.image);
}

// The figures over the HUD: enemies in index order, then the player over them.
static void draw_figures(const ImageSheet& sheet, const Player& player, const Camera& camera,
                         const EnemyView (&enemies)[ENEMY_COUNT]) {
  for (const EnemyView& enemy : enemies) {
    if (enemy.image)
      al_draw_bitmap(sheet_image(&sheet, enemy.image), enemy.screen_x, enemy.screen_y, 0);
  }
  if (!player.image) return;
  al_draw_bitmap(sheet_image(&sheet, player.image), static_cast<float>(camera.x.figure_px),
                 static_cast<float>(camera.y.figure_px), 0);
}

// The blit when the target is this thread's backbuffer and the display has
// it, from the full-size world where that can be made; otherwise the drawing.
// Each fallback is said once on the console. With the full-size world, the
// black around the terrain is copied too, from a black surface as wide as the
// target and as high as the HUD strip, where that can be made.
static void choose_terrain_path(RenderState& state, ALLEGRO_BITMAP* target) {
  if (state.terrain_path != TERRAIN_UNDECIDED || !state.terrain.bitmap) return;
  ALLEGRO_DISPLAY* display = al_get_current_display();
  const char* missing = "the frame is not drawn on the display's backbuffer";
  if (display && target == al_get_backbuffer(display) &&
      find_gl_blit(state.blit, state.terrain.bitmap, missing)) {
    state.terrain_path = TERRAIN_BLIT;
    if (make_full_size_world(state.blit, missing)) {
      state.blit.black = make_black_surface(state.blit, al_get_bitmap_width(target), HUD_STRIP_H);
    } else {
      printf(
          "Stretching the terrain from its picture, the world at full size being out of "
          "reach: %s.\n",
          missing);
    }
    return;
  }
  state.terrain_path = TERRAIN_DRAW;
  printf("Drawing the terrain without the framebuffer blit: %s.\n", missing);
}

// Copies the black the terrain leaves around it from the black surface, where
// the terrain is copied and a rectangle fits on the surface; returns the
// layout with only the rectangles still to be cleared (the stretch from the
// picture is drawn, and a copy would first wait for it).
static TerrainLayout copy_black_around(const RenderState& state, const TerrainLayout& layout,
                                       int32_t target_h) {
  const RowOrderSurface& black = state.blit.black;
  TerrainLayout left = layout;
  left.clear_count = 0;
  for (int i = 0; i < layout.clear_count; ++i) {
    const PixelRect& r = layout.clears[i];
    if (state.blit.world.fbo != 0 && black.fbo != 0 && r.w <= black.w && r.h <= black.h) {
      copy_surface(state.blit, black, {0, 0, r.w, r.h}, r, target_h);
    } else {
      left.clears[left.clear_count++] = r;
    }
  }
  return left;
}

// Copies the HUD's bar, its top-left corner HUD_STRIP_H above the bottom of
// a screen screen_h high, where the frame can; returns the bar image still to
// be drawn: none when copied. The bar is made once at start-up and never
// drawn into again, so its copy is made once, at the first frame that copies
// the terrain from the full-size world.
static ALLEGRO_BITMAP* copy_hud_bar(RenderState& state, ALLEGRO_BITMAP* bar_image, int32_t screen_h,
                                    ALLEGRO_BITMAP* target) {
  if (state.blit.world.fbo == 0 || !bar_image) return bar_image;
  if (!state.bar_tried) {
    state.blit.bar = copy_opaque_image(state.blit, bar_image);
    state.bar_tried = true;
  }
  const RowOrderSurface& bar = state.blit.bar;
  if (bar.fbo == 0) return bar_image;
  const int32_t target_h = al_get_bitmap_height(target);
  const PlacedImage placed = place_on_target(0, static_cast<int64_t>(screen_h) - HUD_STRIP_H, bar.w,
                                             bar.h, al_get_bitmap_width(target), target_h);
  if (placed.to.w > 0) copy_surface(state.blit, bar, placed.from, placed.to, target_h);
  return nullptr;
}

ALLEGRO_BITMAP* put_backdrop(RenderState& state, const Camera& camera, int32_t screen_h,
                             ALLEGRO_BITMAP* bar_image, ALLEGRO_BITMAP* target) {
  if (!state.terrain.bitmap) {  // no picture could be made: a black frame
    al_clear_to_color(al_map_rgb(0, 0, 0));
    return bar_image;
  }
  // The target's size only trims cells that would land off it; the layout
  // itself follows the player's screen size.
  const int32_t target_w = al_get_bitmap_width(target);
  const int32_t target_h = al_get_bitmap_height(target);
  const TerrainLayout layout = lay_out_terrain(camera, target_w, target_h);
  choose_terrain_path(state, target);
  // The full-size world catches up with the cells repainted since the last
  // frame: all of them at first and after a load, one after a dig.
  if (state.blit.world.fbo != 0 && state.terrain.repainted.w > 0) {
    enlarge_cells(state.blit, state.terrain.repainted);
    state.terrain.repainted = PixelRect{};
  }
  // The open sky is one colour, and filling it with that colour costs the
  // software driver's threads less than a copy costs this one. Sky rows that
  // reach the HUD strip are copied with the rest, so the sky's clear never
  // meets the bar.
  const int32_t sky_rows =
      rows_ending_above(layout, state.terrain.sky_rows, int64_t{screen_h} - HUD_STRIP_H);
  const TerrainLayout copied = skip_picture_rows(layout, sky_rows);
  if (state.terrain_path != TERRAIN_BLIT) {
    // Where the terrain is drawn, the whole frame is first cleared to the
    // sky: a clear of the whole frame starts at once, where a clipped one
    // queued after drawing waits for that drawing to be done. The black past
    // the world's edges and the terrain go over it.
    al_clear_to_color(state.terrain.sky_colour);
    clear_outside_terrain(layout);
    draw_terrain(state.terrain, copied);
    return bar_image;
  }
  // The copies go first: the software driver does them at once, and had
  // drawing been queued before them, it would first wait for it to be done.
  // Only the black that fits no copy (past the world's edges) is cleared
  // before the bar, which it may reach; the sky is cleared last, with the HUD
  // and the figures.
  blit_terrain(state.blit, copied, target_h);
  clear_outside_terrain(copy_black_around(state, layout, target_h));
  ALLEGRO_BITMAP* bar_left = copy_hud_bar(state, bar_image, screen_h, target);
  const PixelRect sky = screen_above_row(layout, sky_rows);
  if (sky.h > 0) {
    al_set_clipping_rectangle(sky.x, sky.y, sky.w, sky.h);
    al_clear_to_color(state.terrain.sky_colour);
    al_reset_clipping_rectangle();
  }
  return bar_left;
}

void draw_frame(RenderState& state, const RenderArgs& args) {
  ALLEGRO_BITMAP* target = al_get_target_bitmap();
  if (!target) return;
  const Player player = read_player(*args.player);
  EnemyView enemies[ENEMY_COUNT];
  for (int k = 0; k < ENEMY_COUNT; ++k) enemies[k] = read_enemy(state.enemies[k]);
  prepare_images(state.sheet, args, player, enemies);
  refresh_terrain_picture(state.terrain, *args.world);
  const Camera camera = compute_camera(player.x, player.y, player.screen_w, player.screen_h);
  ALLEGRO_BITMAP* bar_image =
      put_backdrop(state, camera, player.screen_h, args.hud_bar_image, target);
  al_hold_bitmap_drawing(true);
  draw_hud(player, *args.block_types, args.font, args.button_image, bar_image, &state.sheet);
  draw_figures(state.sheet, player, camera, enemies);
  al_hold_bitmap_drawing(false);
}

// Flips the drawn frame at the time the pacing plans for it, once it is wholly
// drawn; straight away where drawing cannot be waited for.
static void show_frame(FramePacing& pacing, void* finish, uint64_t tick, double woke_at) {
  if (!finish) {
    al_flip_display();
    wait_until_frame_shown();
    return;
  }
  finish_gl_drawing(finish);
  const double flip_at = plan_flip(pacing, tick, woke_at, al_get_time());
  const double early = flip_at - al_get_time();
  if (early > 0) al_rest(early);
  const double flip_started = al_get_time();
  al_flip_display();
  note_flip(pacing, al_get_time() - flip_started);
}

void release_render_state(RenderState& state) {
  release_gl_blit(state.blit);
  release_terrain_picture(state.terrain);
  release_image_sheet(state.sheet);
}

namespace {

// What the render thread keeps between its start and its end, wherever its
// frames are drawn.
struct RenderLoop {
  RenderArgs* args;
  RenderState state;
  FramePacing pacing;
  void* finish;
};

// Takes the display's context, reports in and sets up the state.
void begin_drawing(void* raw) {
  RenderLoop& loop = *static_cast<RenderLoop*>(raw);
  al_set_target_bitmap(al_get_backbuffer(loop.args->display));
  // The font's glyph pages were made on the menu display; any the library
  // left in memory when that display went become video bitmaps of this one.
  al_convert_memory_bitmaps();
  start_render_state(loop.state, *loop.args);
  printf("Render thread reporting in!\n");
  loop.pacing = start_frame_pacing(TICK_SECONDS);
  loop.finish = find_gl_finish();
}

// One frame where the display's own thread draws them: drawn and flipped.
void draw_one_frame(void* raw) {
  RenderLoop& loop = *static_cast<RenderLoop*>(raw);
  draw_frame(loop.state, *loop.args);
  al_flip_display();
}

// Releases the state and lets go of the display's context, so the thread
// that made the display can take it to destroy it: an OpenGL context is
// current on one thread at a time.
void end_drawing(void* raw) {
  RenderLoop& loop = *static_cast<RenderLoop*>(raw);
  release_render_state(loop.state);
  al_set_target_bitmap(nullptr);
  printf("Render thread, shutting down!\n");
}

}  // namespace

void* render_thread(ALLEGRO_THREAD* thread, void* raw_args) {
  RenderArgs& args = *static_cast<RenderArgs*>(raw_args);
  name_worker_thread("render");
  RenderLoop loop{&args, RenderState{}, FramePacing{}, nullptr};
  const DrawingLoop drawing{begin_drawing, draw_one_frame, end_drawing, &loop};
  if (draw_on_display_thread(args.display, drawing, args.wake, thread)) return nullptr;
  begin_drawing(&loop);
  uint64_t wakes_seen = 0;
  while (!al_get_thread_should_stop(thread)) {
    wait_for_wake(args.wake, wakes_seen);
    const double woke_at = al_get_time();
    draw_frame(loop.state, args);
    show_frame(loop.pacing, loop.finish, wakes_seen, woke_at);
  }
  end_drawing(&loop);
  return nullptr;
}
