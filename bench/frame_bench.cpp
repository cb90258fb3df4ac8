// How long a game frame takes on this machine's display: the full frame with
// 25 enemies at 1440 x 900, 1680 x 1050, 2560 x 1440 and 3840 x 2160, against
// its floors measured in the same run: a bare clear-and-flip frame, and the
// cheapest fill of the screen (one framebuffer blit from the world kept at
// full size), beside one nearest-filter stretch from the cell picture. Also
// the terrain alone, so the rest of the frame (HUD and 26 figures) shows as a
// share. Needs a display (Xvfb of at least 3840 x 2160, so flips are not cut
// to a smaller screen). Prints "name: value unit" lines; asserts nothing on
// time. Usage: frame_bench [WxH ...] (default: the four sizes).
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
#include "presentation/gl_blit.h"
#include "presentation/hud.h"
#include "presentation/plain_frame.h"
#include "presentation/render_thread.h"
#include "world/terrain.h"

namespace {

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

// Median wall and thread CPU of each of `frames`, timed in turns of a few
// frames each, so that another job's load on the machine falls on all of them
// alike and their ratios hold. `turn_walls`, when given, gets each frame's
// median wall time in each turn, for differences taken turn by turn.
std::vector<Timing> time_in_turns(const std::vector<std::function<void()>>& frames,
                                  std::vector<std::vector<double>>* turn_walls = nullptr) {
  constexpr int TURNS = 16, FRAMES_PER_TURN = 8;
  std::vector<std::vector<double>> wall(frames.size()), cpu(frames.size());
  std::vector<std::vector<double>> per_turn(frames.size());
  for (const auto& frame : frames) {
    for (int i = 0; i < 5; ++i) frame();
  }
  for (int turn = 0; turn < TURNS; ++turn) {
    for (size_t k = 0; k < frames.size(); ++k) {
      std::vector<double> this_turn;
      for (int i = 0; i < FRAMES_PER_TURN; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = thread_cpu_ms();
        frames[k]();
        cpu[k].push_back(thread_cpu_ms() - cpu_start);
        this_turn.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
      }
      wall[k].insert(wall[k].end(), this_turn.begin(), this_turn.end());
      per_turn[k].push_back(median(this_turn));
    }
  }
  std::vector<Timing> timings;
  for (size_t k = 0; k < frames.size(); ++k) timings.push_back({median(wall[k]), median(cpu[k])});
  if (turn_walls) *turn_walls = per_turn;
  return timings;
}

// The median over turns of how much longer frame `a` took than frame `b` in
// the same turn: a small difference between two long frames, measured where
// the machine's pace was the same for both.
double turn_difference(const std::vector<std::vector<double>>& turn_walls, size_t a, size_t b) {
  std::vector<double> differences;
  for (size_t turn = 0; turn < turn_walls[a].size(); ++turn)
    differences.push_back(turn_walls[a][turn] - turn_walls[b][turn]);
  return median(differences);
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

// The straightforward frame: every visible cell with its own draw, held, as
// the game drew it before the terrain picture; the tests' reference.
void draw_per_cell_frame(Scene& scene) {
  al_hold_bitmap_drawing(true);
  draw_plain_frame(scene.args);
  al_hold_bitmap_drawing(false);
}

// Puts the player at (px, py), keeping its screen size.
void move_player(Scene& scene, float px, float py) {
  Player player = read_player(scene.share);
  player.x = px;
  player.y = py;
  publish_player(scene.share, player);
}

// Pixels where the fast frame and the per-cell frame differ on this display,
// summed over the view used for timing and the world's corners, where the
// terrain leaves part of the screen to clear; -1 when the screen cannot be read.
long count_display_mismatches(Scene& scene, ALLEGRO_DISPLAY* display, int w) {
  const struct {
    float px, py;
  } views[] = {{0.0f, 0.0f}, {7190.0f, 4780.0f}, {30.0f, 4400.0f}, {3004.5f, 2007.0f}};
  long mismatches = 0;
  for (const auto& view : views) {
    move_player(scene, view.px, view.py);
    al_clear_to_color(al_map_rgb(1, 2, 3));
    draw_frame(scene.state, scene.args);
    const std::vector<uint32_t> fast = read_backbuffer(display);
    al_clear_to_color(al_map_rgb(1, 2, 3));
    draw_per_cell_frame(scene);
    const std::vector<uint32_t> plain = read_backbuffer(display);
    std::string first;
    const long differences = count_differences(fast, plain, w, first);
    if (differences < 0) return -1;
    mismatches += differences;
  }
  return mismatches;
}

// One piece filling a w x h screen from the world's top-left corner.
TerrainLayout whole_screen(int w, int h) {
  TerrainLayout layout{};
  layout.covered = {0, 0, w, h};
  layout.piece_count = 1;
  layout.pieces[0] = {{0, 0, w / BLOCK_SIZE, h / BLOCK_SIZE}, {0, 0, w, h}, {0, 0, w, h}};
  return layout;
}

// The two fills of the whole screen by one framebuffer blit: a plain copy
// from the world at full size, as the game's frames use it, and a
// nearest-filter stretch of w/10 x h/10 picture pixels. False when the display
// has no framebuffer blit; `copy` has no full-size world when the game could not make it.
bool find_fills(const RenderState& state, int w, int h, GlBlit& copy, GlBlit& stretch) {
  const char* missing = "";
  if (!find_gl_blit(stretch, state.terrain.bitmap, missing)) {
    printf("frame %dx%d cheapest fill: %s\n", w, h, missing);
    return false;
  }
  copy = state.blit;
  if (copy.world.fbo == 0) printf("frame %dx%d: no full-size world to copy from\n", w, h);
  return true;
}

// The terrain and the black around it as the frame puts them; with
// `bar_image`, the HUD's bar too (copied where the frame copies it). Returns
// the bar image still to be drawn with the rest of the HUD.
ALLEGRO_BITMAP* draw_terrain_alone(Scene& scene, ALLEGRO_BITMAP* bar_image = nullptr) {
  const Player player = read_player(scene.share);
  const Camera camera = compute_camera(player.x, player.y, player.screen_w, player.screen_h);
  return put_backdrop(scene.state, camera, player.screen_h, bar_image, al_get_target_bitmap());
}

void print_timing(const char* size, const char* what, Timing t) {
  printf("frame %s %s wall: %.2f ms\n", size, what, t.wall_ms);
  printf("frame %s %s render-thread cpu: %.2f ms\n", size, what, t.cpu_ms);
}

// The floors: a bare clear-and-flip, one screen-sized bitmap, and the fills.
struct Floors {
  Timing bare;
  Timing one;
  Timing fill;     // the cheapest: a copy from the full-size world; wall 0 without one
  Timing stretch;  // a stretch from the picture; wall 0 when the display has no blit
};

// The game's frames: whole, terrain alone, after a dig, and cell by cell.
struct FrameTimings {
  Timing full;
  Timing terrain;
  Timing terrain_hud;  // the terrain and the HUD, without the figures
  Timing after_dig;
  Timing per_cell;
  double hud_ms;      // terrain and HUD less terrain alone, turn by turn
  double figures_ms;  // full less terrain and HUD, turn by turn
  double extras_ms;   // full less terrain alone, turn by turn: the HUD and the 26 figures
};

// The floors and the game's frames, all but the per-cell one timed in turns.
void measure_frames(Scene& scene, ALLEGRO_BITMAP* screen_bitmap, int w, int h, Floors& floors,
                    FrameTimings& t) {
  move_player(scene, 3004.5f, 2007.0f);  // following on both axes
  GlBlit copy, stretch;
  const TerrainLayout whole = whole_screen(w, h);
  const bool has_fill = find_fills(scene.state, w, h, copy, stretch);
  const bool has_copy = has_fill && copy.world.fbo != 0;
  const auto bare = [] {
    al_clear_to_color(al_map_rgb(0, 0, 0));
    al_flip_display();
  };
  const auto one = [&] {
    al_clear_to_color(al_map_rgb(0, 0, 0));
    al_draw_bitmap(screen_bitmap, 0, 0, 0);
    al_flip_display();
  };
  const auto full = [&] {
    draw_frame(scene.state, scene.args);
    al_flip_display();
  };
  const auto terrain = [&] {
    draw_terrain_alone(scene);
    al_flip_display();
  };
  const auto terrain_hud = [&] {
    ALLEGRO_BITMAP* bar = draw_terrain_alone(scene, scene.args.hud_bar_image);
    const Player player = read_player(scene.share);
    al_hold_bitmap_drawing(true);
    draw_hud(player, scene.block_types, scene.args.font, scene.args.button_image, bar);
    al_hold_bitmap_drawing(false);
    al_flip_display();
  };
  // Every frame after a change to a cell repaints the picture; a dig each
  // frame is the worst case a player can make.
  int digs = 0;
  const auto after_dig = [&] {
    const int32_t type = (++digs % 2) ? BLOCK_AIR : BLOCK_DIRT;
    put_cell(scene.world, 300, 200, scene.block_types[type]);
    draw_frame(scene.state, scene.args);
    al_flip_display();
  };
  std::vector<std::function<void()>> frames = {bare, one, full, terrain, terrain_hud, after_dig};
  if (has_fill) {
    frames.push_back([&] {
      blit_terrain(stretch, whole, h);
      al_flip_display();
    });
  }
  if (has_copy) {
    frames.push_back([&] {
      blit_terrain(copy, whole, h);
      al_flip_display();
    });
  }
  std::vector<std::vector<double>> turn_walls;
  const std::vector<Timing> timings = time_in_turns(frames, &turn_walls);
  floors = {timings[0], timings[1], has_copy ? timings[7] : Timing{},
            has_fill ? timings[6] : Timing{}};
  t.full = timings[2];
  t.terrain = timings[3];
  t.terrain_hud = timings[4];
  t.after_dig = timings[5];
  t.hud_ms = turn_difference(turn_walls, 4, 3);
  t.figures_ms = turn_difference(turn_walls, 2, 4);
  t.extras_ms = turn_difference(turn_walls, 2, 3);
  t.per_cell = time_frames(12, [&] {
    draw_per_cell_frame(scene);
    al_flip_display();
  });
}

void print_ratios(const char* size, const Floors& floors, const FrameTimings& t) {
  if (floors.fill.wall_ms > 0) {
    printf("frame %s full / cheapest fill wall: %.2f ratio\n", size,
           t.full.wall_ms / floors.fill.wall_ms);
  }
  if (floors.stretch.wall_ms > 0) {
    printf("frame %s full / one stretch from the picture wall: %.2f ratio\n", size,
           t.full.wall_ms / floors.stretch.wall_ms);
  }
  printf("frame %s full / one-bitmap wall: %.2f ratio\n", size,
         t.full.wall_ms / floors.one.wall_ms);
  printf("frame %s full / bare wall: %.2f ratio\n", size, t.full.wall_ms / floors.bare.wall_ms);
  printf("frame %s HUD (terrain and HUD - terrain alone) wall: %.2f ms\n", size, t.hud_ms);
  printf("frame %s 26 figures (full - terrain and HUD) wall: %.2f ms\n", size, t.figures_ms);
  printf("frame %s HUD and 26 figures (full - terrain alone) wall: %.2f ms\n", size, t.extras_ms);
  printf("frame %s HUD and 26 figures share of the full frame: %.1f %%\n", size,
         100.0 * t.extras_ms / t.full.wall_ms);
  printf("frame %s per-cell / full wall: %.2f ratio\n", size, t.per_cell.wall_ms / t.full.wall_ms);
  printf("frame %s full render-thread cpu / 4 ms budget: %.2f ratio\n", size, t.full.cpu_ms / 4.0);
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
  const long mismatches = count_display_mismatches(*scene, display, w);
  Floors floors;
  FrameTimings t;
  measure_frames(*scene, screen_bitmap, w, h, floors, t);
  const long mismatches_after_digs = count_display_mismatches(*scene, display, w);
  char size[32];
  snprintf(size, sizeof size, "%dx%d", w, h);
  print_timing(size, "bare clear-and-flip", floors.bare);
  print_timing(size, "one-bitmap", floors.one);
  if (floors.fill.wall_ms > 0)
    print_timing(size, "cheapest fill (one copy from the full-size world)", floors.fill);
  if (floors.stretch.wall_ms > 0)
    print_timing(size, "one stretch from the picture", floors.stretch);
  print_timing(size, "full with 25 enemies", t.full);
  print_timing(size, "terrain alone", t.terrain);
  print_timing(size, "terrain and HUD", t.terrain_hud);
  print_timing(size, "full right after a dig", t.after_dig);
  print_timing(size, "per-cell (for comparison)", t.per_cell);
  print_ratios(size, floors, t);
  printf("frame %s terrain path: %s\n", size,
         scene->state.terrain_path != TERRAIN_BLIT ? "drawn"
         : scene->state.blit.world.fbo != 0        ? "framebuffer blit from the full-size world"
                                                   : "framebuffer blit from the picture");
  printf("frame %s pixels differing from per-cell drawing: %ld pixels\n", size, mismatches);
  printf("frame %s pixels differing from per-cell drawing after digs: %ld pixels\n", size,
         mismatches_after_digs);
  release_render_state(scene->state);
  al_destroy_bitmap(screen_bitmap);
  al_destroy_display(display);
}

}  // namespace

int main(int argc, char** argv) {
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
  // Sizes given as WxH arguments replace the four players' sizes.
  std::vector<std::pair<int, int>> sizes = {{1440, 900}, {1680, 1050}, {2560, 1440}, {3840, 2160}};
  if (argc > 1) sizes.clear();
  for (int i = 1; i < argc; ++i) {
    int w = 0, h = 0;
    if (sscanf(argv[i], "%dx%d", &w, &h) == 2 && w > 0 && h > 0) sizes.push_back({w, h});
  }
  for (const auto& [w, h] : sizes) measure_size(figures, font, w, h);
  return 0;
}
