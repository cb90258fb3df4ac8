// The enemies' start, step and thread. The rules are pure; the thread body
// alone calls Allegro, and it draws nothing but its enemy's own image.
#include "simulation/enemy.h"

#include <cstdio>
#include <mutex>
#include <shared_mutex>

#include "simulation/movement.h"

namespace {

constexpr double START_OFFSET_PX = 500.0;
constexpr int32_t START_SPACING_PX = 50;
constexpr double WALK_PX = 1.0;
constexpr double JUMP_TRIGGER_PX = 1.0;
constexpr double RISE_PX = 5.0;
constexpr double GRAVITY_PX = 2.5;
constexpr uint32_t JUMP_TICKS = 10;
constexpr double FIGURE_WIDTH_PX = 10.0;
constexpr float LAST_X_PX = WORLD_WIDTH_PX - 10.0f;   // a figure 10 wide still fits
constexpr float LAST_Y_PX = WORLD_HEIGHT_PX - 20.0f;  // a figure 20 high still fits

// Keeps v within lo..hi; a value that is not a number goes to lo.
float clamp_px(float v, float lo, float hi) {
  if (!(v >= lo)) return lo;
  if (!(v <= hi)) return hi;
  return v;
}

}  // namespace

void init_enemy(Enemy& enemy, const Player& player, int32_t index) {
  // Two roundings, as the start takes them: the offset, then the spacing.
  const float offset_x = static_cast<float>(player.x + START_OFFSET_PX);
  const float x = static_cast<float>(offset_x + static_cast<float>(START_SPACING_PX * index));
  // A loaded player far to the right would start enemies in the rock beyond
  // the edge, where they could never move; they start at the edge instead.
  enemy.x = clamp_px(x, 0.0f, LAST_X_PX);
  enemy.y = clamp_px(player.y, 0.0f, LAST_Y_PX);
  enemy.jump_end = 0;
  enemy.on_ground = 0;
}

// Sideways toward the player, one whole pixel; level with it, no move.
static void walk_enemy(Enemy& enemy, float px, const StepCells& cells) {
  if (enemy.x > px) {
    if (can_step_left(cells.at(-1, 1), cells.at(-1, 0), enemy.x)) {
      enemy.x = static_cast<float>(enemy.x - WALK_PX);
    }
  } else if (enemy.x < px) {
    const float target = static_cast<float>(enemy.x + WALK_PX);
    if (can_step_right(cells.at(1, 1), cells.at(1, 0), target)) enemy.x = target;
  }
}

// Jumps only while more than a pixel lower than the player; ticks compare unsigned.
static void jump_enemy(Enemy& enemy, float py, const StepCells& cells,
                       const std::atomic<uint32_t>& tick_count) {
  if (!(enemy.y > py + JUMP_TRIGGER_PX)) return;
  if (!span_clear(cells.at(0, 0), cells.at(1, 0), enemy.x)) return;
  const uint32_t tick = tick_count.load();
  if (enemy.jump_end < tick && enemy.on_ground) {
    enemy.jump_end = tick + JUMP_TICKS;
    enemy.on_ground = 0;
  }
  // Read again: the player's step may have counted a tick since.
  if (enemy.jump_end > tick_count.load()) enemy.y = static_cast<float>(enemy.y - RISE_PX);
}

// Gravity with no floor limit: an enemy falls until its feet meet a solid cell.
static void fall_enemy(Enemy& enemy, const StepCells& cells) {
  if (span_clear(cells.at(0, 2), cells.at(1, 2), enemy.x)) {
    enemy.y = static_cast<float>(enemy.y + GRAVITY_PX);
  } else {
    enemy.on_ground = 1;
  }
}

ScreenPoint step_enemy(Enemy& enemy, const Player& player, const World& world,
                       const std::atomic<uint32_t>& tick_count) {
  const StepCells cells{world, saturate_to_int(enemy.x / 10.0), saturate_to_int(enemy.y / 10.0)};
  walk_enemy(enemy, player.x, cells);
  jump_enemy(enemy, player.y, cells, tick_count);
  fall_enemy(enemy, cells);
  return enemy_screen_position(enemy.x, enemy.y, player);
}

ScreenPoint enemy_screen_position(float x, float y, const Player& player) {
  const double w = player.screen_w;
  const double h = player.screen_h;
  const double half_w = player.screen_w / 2;
  const double half_h = player.screen_h / 2;
  const double px = player.x;
  const double py = player.y;
  double sx = half_w + (x - px);
  // The horizontal end test counts the figure's width; the vertical one does not.
  if (px - half_w < 0) {
    sx = x;
  } else if (px + half_w + FIGURE_WIDTH_PX > WORLD_WIDTH_PX) {
    sx = x - WORLD_WIDTH_PX + w;
  }
  double sy = half_h + (y - py);
  if (py - half_h < 0) {
    sy = y;
  } else if (py + half_h > WORLD_HEIGHT_PX) {
    sy = y - WORLD_HEIGHT_PX + h;
  }
  return {static_cast<float>(sx), static_cast<float>(sy)};
}

// The enemy's red 10 x 20 image, made as a memory bitmap on this thread; the
// thread lets go of it as a target, so the render thread alone uses it afterwards.
static ALLEGRO_BITMAP* make_enemy_image() {
  al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
  ALLEGRO_BITMAP* image = al_create_bitmap(10, 20);
  if (image == nullptr) return nullptr;
  al_set_target_bitmap(image);
  al_clear_to_color(al_map_rgb(255, 0, 0));
  al_set_target_bitmap(nullptr);
  return image;
}

// One wake-up's work: one reading of the player, the step under
// the world's shared guard, and the screen position handed over under the enemy's guard.
static void take_enemy_step(EnemyArgs& args) {
  Enemy& enemy = *args.enemy;
  const Player player = read_player(*args.player);
  ScreenPoint screen;
  {
    std::shared_lock cells_lock(args.world->guard);
    screen = step_enemy(enemy, player, *args.world, *enemy.tick);
  }
  std::lock_guard lock(enemy.guard);
  enemy.screen_x = screen.x;
  enemy.screen_y = screen.y;
}

void* enemy_thread(ALLEGRO_THREAD* thread, void* raw_args) {
  EnemyArgs& args = *static_cast<EnemyArgs*>(raw_args);
  Enemy& enemy = *args.enemy;
  char name[16];
  snprintf(name, sizeof name, "enemy-%02d", args.index);
  name_worker_thread(name);
  printf("Enemy Thread #%d reporting in!\n", args.index);
  const Player player = read_player(*args.player);
  init_enemy(enemy, player, args.index);
  // The image is handed over with the screen position of the start, so that
  // a frame drawn before the first step shows the enemy where it stands and
  // not at the screen's top-left corner.
  const ScreenPoint start = enemy_screen_position(enemy.x, enemy.y, player);
  ALLEGRO_BITMAP* image = make_enemy_image();
  {
    std::lock_guard lock(enemy.guard);
    enemy.image = image;
    enemy.screen_x = start.x;
    enemy.screen_y = start.y;
  }
  uint64_t wakes_seen = 0;
  // The stop request is looked at before the first wait and after every step.
  while (!al_get_thread_should_stop(thread)) {
    wait_for_wake(args.wake, wakes_seen);
    take_enemy_step(args);
  }
  printf("Enemy thread #%d, shutting down!\n", args.index);
  return nullptr;
}
