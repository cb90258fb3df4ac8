// The frame as the game has always drawn it, cell by cell straight from the
// camera's tables, and the scene the frame tests draw: the reference that the
// fast frame must match pixel for pixel, on memory bitmaps and on a display.
#pragma once

#include <allegro5/allegro.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "presentation/hud.h"
#include "presentation/render_thread.h"

// The camera's tables for one axis, one cell at a time, with no shortcuts.
struct PlainAxis {
  int count;
  int figure;
  int (*cell)(double p, int size, int k);
  int (*screen)(double p, int size, int k);
};

inline PlainAxis plain_horizontal(double px, int w) {
  if (px - w / 2 < 0) {
    return {w / 10, static_cast<int>(px), [](double, int, int j) { return j; },
            [](double, int, int j) { return 10 * j; }};
  }
  if (px + w / 2 + 10 > 7200) {
    return {w / 10, static_cast<int>(px - 7200 + w),
            [](double, int size, int j) { return j - size / 10 + 720; },
            [](double, int, int j) { return 10 * j; }};
  }
  return {w / 10 + 1, w / 2,
          [](double p, int size, int j) { return static_cast<int>((p - size / 2) / 10 + j); },
          [](double p, int, int j) { return 10 * j - static_cast<int>(p) % 10; }};
}

inline PlainAxis plain_vertical(double py, int h) {
  if (py - h / 2 < 0) {
    return {h / 10, static_cast<int>(py), [](double, int, int i) { return i; },
            [](double, int, int i) { return 10 * i; }};
  }
  if (py + h / 2 > 4800) {
    return {h / 10 - 1, static_cast<int>(py - 4800 + h),
            [](double, int size, int i) { return i - size / 10 + 480; },
            [](double, int, int i) { return 10 * i; }};
  }
  return {h / 10 + 1, h / 2,
          [](double p, int size, int i) { return static_cast<int>(p) / 10 - (size / 10) / 2 + i; },
          [](double p, int, int i) { return 10 * i - static_cast<int>(p) % 10; }};
}

// The frame as the game has always drawn it: black, R - 5 rows of cells top to
// bottom and left to right, the HUD, enemies 0..24, the player.
inline void draw_plain_frame(const RenderArgs& args) {
  const Player player = read_player(*args.player);
  const PlainAxis across = plain_horizontal(player.x, player.screen_w);
  const PlainAxis down = plain_vertical(player.y, player.screen_h);
  al_clear_to_color(al_map_rgb(0, 0, 0));
  for (int i = 0; i <= down.count - 6; ++i) {
    for (int j = 0; j < across.count; ++j) {
      const int column = across.cell(player.x, player.screen_w, j);
      const int row = down.cell(player.y, player.screen_h, i);
      const Block* cell = find_cell(*args.world, column, row);
      if (!cell || !cell->image) continue;
      al_draw_bitmap(cell->image, across.screen(player.x, player.screen_w, j),
                     down.screen(player.y, player.screen_h, i), 0);
    }
  }
  draw_hud(player, *args.block_types, args.font, args.button_image, args.hud_bar_image);
  for (Enemy* enemy : args.enemies) {
    if (enemy->image) al_draw_bitmap(enemy->image, enemy->screen_x, enemy->screen_y, 0);
  }
  al_draw_bitmap(player.image, across.figure, down.figure, 0);
}

// The pixels of the display's backbuffer, top row first; empty when it cannot be read.
inline std::vector<uint32_t> read_backbuffer(ALLEGRO_DISPLAY* display) {
  ALLEGRO_BITMAP* back = al_get_backbuffer(display);
  const int w = al_get_bitmap_width(back), h = al_get_bitmap_height(back);
  ALLEGRO_LOCKED_REGION* region =
      al_lock_bitmap(back, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_READONLY);
  if (!region) return {};
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const uint32_t*>(static_cast<char*>(region->data) +
                                                         static_cast<ptrdiff_t>(y) * region->pitch);
    std::copy(line, line + w, pixels.begin() + static_cast<ptrdiff_t>(y) * w);
  }
  al_unlock_bitmap(back);
  return pixels;
}

// Pixels where two read-backs of a w-pixel-wide screen differ; `first` names
// the first as "x,y". -1 when either is empty or their sizes differ.
inline long count_differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int w,
                              std::string& first) {
  if (a.size() != b.size() || a.empty()) {
    first = "no read-back";
    return -1;
  }
  long differences = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    if (differences++ == 0) first = std::to_string(i % w) + "," + std::to_string(i / w);
  }
  return differences;
}

// Counts the pixels where two bitmaps of one size differ; `first` names the first.
inline int count_mismatches(ALLEGRO_BITMAP* a, ALLEGRO_BITMAP* b, std::string& first) {
  const int w = al_get_bitmap_width(a), h = al_get_bitmap_height(a);
  ALLEGRO_LOCKED_REGION* ra =
      al_lock_bitmap(a, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_READONLY);
  ALLEGRO_LOCKED_REGION* rb =
      al_lock_bitmap(b, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_READONLY);
  int mismatches = 0;
  for (int y = 0; y < h; ++y) {
    const uint32_t* la =
        reinterpret_cast<const uint32_t*>(static_cast<char*>(ra->data) + y * ra->pitch);
    const uint32_t* lb =
        reinterpret_cast<const uint32_t*>(static_cast<char*>(rb->data) + y * rb->pitch);
    for (int x = 0; x < w; ++x) {
      if (la[x] == lb[x]) continue;
      if (mismatches++ == 0) first = std::to_string(x) + "," + std::to_string(y);
    }
  }
  al_unlock_bitmap(a);
  al_unlock_bitmap(b);
  return mismatches;
}

// A one-colour image of w x h made with the current new-bitmap flags, so it
// is a memory bitmap without a display and a video bitmap with one. Leaves
// the thread's target on it.
inline ALLEGRO_BITMAP* make_filled(int w, int h, unsigned char r, unsigned char g,
                                   unsigned char b) {
  ALLEGRO_BITMAP* bitmap = al_create_bitmap(w, h);
  al_set_target_bitmap(bitmap);
  al_clear_to_color(al_map_rgb(r, g, b));
  return bitmap;
}

// Everything a frame reads, as the game fills it, around a world in which
// neighbouring cells always differ, across and down, so a cell drawn one
// column or row out of place shows; every type appears, Underground too.
struct FrameScene {
  BlockTypes block_types{};
  World world;
  PlayerShare share;
  Enemy enemies[ENEMY_COUNT]{};
  ALLEGRO_BITMAP* player_image = nullptr;
  ALLEGRO_BITMAP* button = nullptr;
  ALLEGRO_BITMAP* bar = nullptr;
  RenderArgs args{};
  RenderState state{};
};

// A 10 x 20 image whose every pixel differs from its neighbours and from
// those of the other images made with other `k`, so an image drawn from the
// wrong place, or a pixel out, shows. Made like make_filled.
inline ALLEGRO_BITMAP* make_patterned(int k) {
  ALLEGRO_BITMAP* bitmap = al_create_bitmap(10, 20);
  al_set_target_bitmap(bitmap);
  al_lock_bitmap(bitmap, ALLEGRO_PIXEL_FORMAT_ANY, ALLEGRO_LOCK_WRITEONLY);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 10; ++x) {
      al_put_pixel(x, y, al_map_rgb(static_cast<unsigned char>(150 + 4 * x + k),
                                    static_cast<unsigned char>(10 * y + k % 5),
                                    static_cast<unsigned char>(9 * k)));
    }
  }
  al_unlock_bitmap(bitmap);
  return bitmap;
}

// Enemies, each image its own: one with no image yet, some reaching into the
// HUD strip, one at the top-left corner (no step yet) and one where the player
// stands. The odd ones are patterned, on whole pixels; the even ones, each its
// own colour, at fractional positions, as steps leave them: there a pixel's
// centre meets the image's edge, where the texel taken may be either side of
// it (a one-colour image looks the same either way).
inline void place_scene_enemies(FrameScene& scene) {
  for (int k = 0; k < ENEMY_COUNT; ++k) {
    Enemy& enemy = scene.enemies[k];
    scene.args.enemies[k] = &enemy;
    if (k == 7) continue;
    const float x = static_cast<float>(40 * k), y = static_cast<float>(k % 3 == 0 ? 635 : 300 + 7 * k);
    if (k % 2) {
      enemy.image = make_patterned(k);
      enemy.screen_x = x;
      enemy.screen_y = y;
    } else {
      enemy.image = make_filled(10, 20, 200, static_cast<unsigned char>(8 * k), 30);
      enemy.screen_x = x + 0.25f * static_cast<float>(k % 3) + 0.25f;
      enemy.screen_y = y + (k % 4 ? 0.5f : 0.75f);
    }
  }
  scene.enemies[0].screen_x = scene.enemies[0].screen_y = 0;
}

// Fills `scene` for drawing on `display` (null for memory bitmaps) with a HUD
// bar bar_w wide; the target is left on one of the images.
inline void set_up_frame_scene(FrameScene& scene, ALLEGRO_FONT* font, ALLEGRO_DISPLAY* display,
                               int bar_w) {
  init_block_types(scene.block_types);
  init_world(scene.world);
  for (int column = 0; column < WORLD_COLS; ++column) {
    for (int row = 0; row < WORLD_ROWS; ++row) {
      put_cell(scene.world, column, row,
               scene.block_types[(column * 3 + row * 5) % BLOCK_TYPE_COUNT]);
    }
  }
  scene.player_image = make_filled(10, 20, 0, 125, 125);
  scene.button = make_filled(40, 40, 165, 165, 165);
  scene.bar = make_filled(bar_w, 10, 0, 0, 0);
  Player player{};
  set_player_defaults(player);
  player.image = scene.player_image;
  publish_player(scene.share, player);
  scene.args = RenderArgs{font,         {},           scene.button,
                          scene.bar,    display,      &scene.block_types,
                          &scene.world, &scene.share, {}};
  place_scene_enemies(scene);
  start_render_state(scene.state, scene.args);
}

// Releases the render state and every image of the scene.
inline void tear_down_frame_scene(FrameScene& scene) {
  release_render_state(scene.state);
  for (Enemy& enemy : scene.enemies) {
    if (enemy.image) al_destroy_bitmap(enemy.image);
    enemy.image = nullptr;
  }
  for (ALLEGRO_BITMAP* b : {scene.player_image, scene.button, scene.bar}) al_destroy_bitmap(b);
  for (int type = 0; type < BLOCK_UNDERGROUND; ++type)
    al_destroy_bitmap(scene.block_types[type].image);
}

// Puts the player at (px, py) with a w x h screen, and enemy 24 where the player stands.
inline void set_scene_view(FrameScene& scene, float px, float py, int32_t w, int32_t h) {
  Player player = read_player(scene.share);
  player.x = px;
  player.y = py;
  player.screen_w = w;
  player.screen_h = h;
  publish_player(scene.share, player);
  scene.enemies[24].screen_x = static_cast<float>(plain_horizontal(px, w).figure);
  scene.enemies[24].screen_y = static_cast<float>(plain_vertical(py, h).figure);
}
