// How long a game frame takes on this machine's display: the full frame with
// 25 enemies at 1440 x 900 and 1680 x 1050, against a bare clear-and-flip
// frame and a frame that draws one screen-sized bitmap, measured in one run.
// Needs a display (Xvfb). Prints "name: value unit" lines; asserts nothing on time.
#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_ttf.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "presentation/camera.h"
#include "presentation/hud.h"
#include "presentation/render_thread.h"
#include "world/terrain.h"

namespace {

constexpr int FRAMES = 240;

struct Timing {
  double wall_ms;
  double cpu_ms;  // this thread's own CPU, the render thread's share of the work
};

double thread_cpu_ms() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Median wall and thread CPU of `frames` frames, after a few to warm up.
Timing time_frames(int frames, const std::function<void()>& frame) {
  for (int i = 0; i < 10; ++i) frame();
  std::vector<double> wall, cpu;
  for (int i = 0; i < frames; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = thread_cpu_ms();
    frame();
    cpu.push_back(thread_cpu_ms() - cpu_start);
    wall.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  return {median(wall), median(cpu)};
}

// The figures as the game has them before its display exists: player and
// button made with no display, enemy images as plain memory bitmaps.
struct Figures {
  ALLEGRO_BITMAP* player;
  ALLEGRO_BITMAP* button;
  ALLEGRO_BITMAP* enemies[ENEMY_COUNT];
};

ALLEGRO_BITMAP* filled(int w, int h, int flags, ALLEGRO_COLOR colour) {
  al_set_new_bitmap_flags(flags);
  ALLEGRO_BITMAP* bitmap = al_create_bitmap(w, h);
  al_set_target_bitmap(bitmap);
  al_clear_to_color(colour);
  return bitmap;
}

Figures make_figures() {
  Figures figures;
  figures.player = filled(10, 20, ALLEGRO_CONVERT_BITMAP, al_map_rgb(0, 125, 125));
  figures.button = filled(40, 40, ALLEGRO_CONVERT_BITMAP, al_map_rgb(165, 165, 165));
  for (ALLEGRO_BITMAP*& image : figures.enemies) {
    image = filled(10, 20, ALLEGRO_MEMORY_BITMAP, al_map_rgb(200, 30, 30));
  }
  al_set_new_bitmap_flags(ALLEGRO_CONVERT_BITMAP);
  return figures;
}

// Everything one display's frames need, as the game fills it.
struct Scene {
  BlockTypes block_types;
  World world;
  PlayerShare share;
  Enemy enemies[ENEMY_COUNT];
  RenderArgs args;
  RenderState state;
};

void set_up_scene(Scene& scene, const Figures& figures, ALLEGRO_FONT* font,
                  ALLEGRO_DISPLAY* display, int w, int h) {
  init_block_types(scene.block_types);
  init_world(scene.world);
  generate_world(scene.world, scene.block_types);
  ALLEGRO_BITMAP* bar = filled(w, 10, ALLEGRO_CONVERT_BITMAP, al_map_rgb(0, 0, 0));
  al_set_target_backbuffer(display);
  Player player{};
  set_player_defaults(player);
  player.image = figures.player;
  player.x = 3004.5f;  // following on both axes
  player.y = 2007.0f;
  player.screen_w = w;
  player.screen_h = h;
  publish_player(scene.share, player);
  scene.args = RenderArgs{
      font, {}, figures.button, bar, display, &scene.block_types, &scene.world, &scene.share, {}};
  for (int k = 0; k < ENEMY_COUNT; ++k) {
    Enemy& enemy = scene.enemies[k];
    enemy.image = figures.enemies[k];
    enemy.screen_x = static_cast<float>(w / 2 + 23 * (k - 12));
    enemy.screen_y = static_cast<float>(h / 2 + 9 * (k % 5));
    scene.args.enemies[k] = &enemy;
  }
  start_render_state(scene.state, scene.args);
}

// The straightforward frame: every visible cell with its own draw, held.
void draw_per_cell_frame(Scene& scene) {
  const Player player = read_player(scene.share);
  const Camera camera = compute_camera(player.x, player.y, player.screen_w, player.screen_h);
  al_clear_to_color(al_map_rgb(0, 0, 0));
  al_hold_bitmap_drawing(true);
  const CellSpan columns = visible_columns(camera, INT32_MAX);
  const CellSpan rows = visible_rows(camera, INT32_MAX);
  for (int64_t i = rows.first; i < rows.end; ++i) {
    for (int64_t j = columns.first; j < columns.end; ++j) {
      const Block* cell = find_cell(scene.world, static_cast<int>(camera.x.first_cell + j),
                                    static_cast<int>(camera.y.first_cell + i));
      al_draw_bitmap(cell->image, static_cast<float>(camera.x.first_px + 10 * j),
                     static_cast<float>(camera.y.first_px + 10 * i), 0);
    }
  }
  draw_hud(player, scene.block_types, scene.args.font, scene.args.button_image,
           scene.args.hud_bar_image);
  for (Enemy& enemy : scene.enemies) al_draw_bitmap(enemy.image, enemy.screen_x, enemy.screen_y, 0);
  al_draw_bitmap(player.image, static_cast<float>(camera.x.figure_px),
                 static_cast<float>(camera.y.figure_px), 0);
  al_hold_bitmap_drawing(false);
}

// The backbuffer's pixels, read back from the display.
std::vector<uint32_t> read_backbuffer(ALLEGRO_DISPLAY* display, int w, int h) {
  ALLEGRO_BITMAP* back = al_get_backbuffer(display);
  ALLEGRO_LOCKED_REGION* region =
      al_lock_bitmap(back, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_READONLY);
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const uint32_t*>(static_cast<char*>(region->data) +
                                                         static_cast<ptrdiff_t>(y) * region->pitch);
    std::copy(line, line + w, pixels.begin() + static_cast<ptrdiff_t>(y) * w);
  }
  al_unlock_bitmap(back);
  return pixels;
}

// Pixels where the fast frame and the per-cell frame differ on this display.
long count_display_mismatches(Scene& scene, ALLEGRO_DISPLAY* display, int w, int h) {
  draw_frame(scene.state, scene.args);
  const std::vector<uint32_t> fast = read_backbuffer(display, w, h);
  draw_per_cell_frame(scene);
  const std::vector<uint32_t> plain = read_backbuffer(display, w, h);
  long mismatches = 0;
  for (size_t i = 0; i < fast.size(); ++i) mismatches += fast[i] != plain[i];
  return mismatches;
}

void print_timing(const char* size, const char* what, Timing t) {
  printf("frame %s %s wall: %.2f ms\n", size, what, t.wall_ms);
  printf("frame %s %s render-thread cpu: %.2f ms\n", size, what, t.cpu_ms);
}

// All figures for one screen size on a fresh display of that size.
void measure_size(const Figures& figures, ALLEGRO_FONT* font, int w, int h) {
  ALLEGRO_DISPLAY* display = al_create_display(w, h);
  if (!display) {
    printf("frame %dx%d: no display\n", w, h);
    return;
  }
  auto scene = std::make_unique<Scene>();
  set_up_scene(*scene, figures, font, display, w, h);
  ALLEGRO_BITMAP* screen_bitmap = filled(w, h, ALLEGRO_VIDEO_BITMAP, al_map_rgb(90, 140, 200));
  al_set_target_backbuffer(display);
  const long mismatches = count_display_mismatches(*scene, display, w, h);
  const Timing bare = time_frames(FRAMES, [] {
    al_clear_to_color(al_map_rgb(0, 0, 0));
    al_flip_display();
  });
  const Timing one = time_frames(FRAMES, [&] {
    al_clear_to_color(al_map_rgb(0, 0, 0));
    al_draw_bitmap(screen_bitmap, 0, 0, 0);
    al_flip_display();
  });
  const Timing full = time_frames(FRAMES, [&] {
    draw_frame(scene->state, scene->args);
    al_flip_display();
  });
  // Every frame after a change to a cell repaints the picture; a dig each
  // frame is the worst case a player can make.
  int digs = 0;
  const Timing after_dig = time_frames(FRAMES / 4, [&] {
    const int32_t type = (++digs % 2) ? BLOCK_AIR : BLOCK_DIRT;
    put_cell(scene->world, 300, 200, scene->block_types[type]);
    draw_frame(scene->state, scene->args);
    al_flip_display();
  });
  const long mismatches_after_digs = count_display_mismatches(*scene, display, w, h);
  const Timing per_cell = time_frames(FRAMES / 8, [&] {
    draw_per_cell_frame(*scene);
    al_flip_display();
  });
  char size[32];
  snprintf(size, sizeof size, "%dx%d", w, h);
  print_timing(size, "bare clear-and-flip", bare);
  print_timing(size, "one-bitmap", one);
  print_timing(size, "full with 25 enemies", full);
  print_timing(size, "full right after a dig", after_dig);
  print_timing(size, "per-cell (for comparison)", per_cell);
  printf("frame %s full / one-bitmap wall: %.2f ratio\n", size, full.wall_ms / one.wall_ms);
  printf("frame %s full / bare wall: %.2f ratio\n", size, full.wall_ms / bare.wall_ms);
  printf("frame %s per-cell / full wall: %.2f ratio\n", size, per_cell.wall_ms / full.wall_ms);
  printf("frame %s full render-thread cpu / 4 ms budget: %.2f ratio\n", size, full.cpu_ms / 4.0);
  printf("frame %s pixels differing from per-cell drawing: %ld pixels\n", size, mismatches);
  printf("frame %s pixels differing from per-cell drawing after digs: %ld pixels\n", size,
         mismatches_after_digs);
  release_render_state(scene->state);
  al_destroy_bitmap(screen_bitmap);
  al_destroy_display(display);
}

}  // namespace

int main() {
  if (!al_init() || !al_init_font_addon() || !al_init_ttf_addon()) return 1;
  // The game's fallback font, beside the program or in the source tree.
  const std::string here = __FILE__;
  const std::string source_font = here.substr(0, here.rfind("/bench/")) + "/data/arial.ttf";
  ALLEGRO_FONT* font = al_load_font("./data/arial.ttf", 12, 0);
  if (!font) font = al_load_font(source_font.c_str(), 12, 0);
  if (!font) {
    printf("frame: no font\n");
    return 1;
  }
  const Figures figures = make_figures();
  measure_size(figures, font, 1440, 900);
  measure_size(figures, font, 1680, 1050);
  return 0;
}
