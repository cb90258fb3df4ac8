// The enemies' start, their step over small hand-built worlds, where they are
// drawn, and one real enemy thread woken and stopped as the game does it.
#include "simulation/enemy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "small_world.h"

namespace {

// Each expected x is the player's x plus 500 plus 50 for each index, held between 0 and 7190.
// Enemy 24 of a player at 30 gets 30 + 500 + 1200 = 1730; with the player at 6000 the sum is 7700,
// so it ends at 7190, one enemy width (10) short of the world's 7200. The lowest y, 4780, likewise
// leaves 20 for its height.
TEST(InitEnemy, StartsToTheRightOfThePlayerInsideTheWorld) {
  struct Row {
    const char* name;
    float px, py;
    int32_t index;
    float x, y;
  };
  const Row rows[] = {
      {"enemy 0 of a new world", 30.0f, 1000.0f, 0, 530.0f, 1000.0f},
      {"enemy 24 of a new world", 30.0f, 1000.0f, 24, 1730.0f, 1000.0f},
      {"the player's half pixel is kept", 32.5f, 1000.0f, 3, 682.5f, 1000.0f},
      {"the player's y as it is now", 30.0f, 1012.5f, 7, 880.0f, 1012.5f},
      {"far enough right to fit", 5000.0f, 900.0f, 24, 6700.0f, 900.0f},
      {"past the right edge: at the edge", 6000.0f, 900.0f, 24, 7190.0f, 900.0f},
      {"a player far outside: inside, top left", -1e30f, -1e30f, 0, 0.0f, 0.0f},
      {"a player far below: on the bottom edge", 30.0f, 1e30f, 0, 530.0f, 4780.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Enemy enemy{};
    // Stale values go in first, so the zeros expected below must come from init_enemy and not from
    // the empty initializer.
    enemy.jump_end = 99;
    enemy.on_ground = 1;
    init_enemy(enemy, player_at(row.px, row.py), row.index);
    EXPECT_EQ(enemy.x, row.x);
    EXPECT_EQ(enemy.y, row.y);
    EXPECT_EQ(enemy.jump_end, 0u);
    EXPECT_EQ(enemy.on_ground, 0);
  }
}

// The enemy's position expected after a given step (1-based); on_ground -1: not checked.
struct Check {
  int step;
  float x, y;
  int on_ground;
};

struct Chase {
  const char* name;
  std::function<void(World&)> build;
  float x, y;    // the enemy's start
  float px, py;  // the player, who stands still
  // In rising step order: the run goes on from one check to the next without starting over.
  std::vector<Check> checks;
};

// Row 102 begins at y 1020, so a figure 20 high stands on it at y 1000, the y most chases start
// from.
void floor_at_row_102(World& w) { fill_cells(w, 0, WORLD_COLS - 1, 102, 102); }

// The wall stands on the floor and is taller than a figure. Column 2 covers x 20 to 30, so flush
// on its right is x 30; column 10 begins at 100, so flush on its left is x 90.
void wall_in_column(World& w, int column) {
  floor_at_row_102(w);
  fill_cells(w, column, column, 90, 101);
}

void run_chase(const Chase& chase) {
  SCOPED_TRACE(chase.name);
  // A fresh world for each chase, so one chase's rock can't stand in another's way.
  auto world = make_open_world();
  chase.build(*world);
  const Player player = player_at(chase.px, chase.py);
  Enemy enemy{};
  enemy.x = chase.x;
  enemy.y = chase.y;
  std::atomic<uint32_t> tick{1};  // the player's steps go on beside the enemy's
  for (const Check& check : chase.checks) {
    // tick holds the number of the next step to take. Checks at 10 and 20 therefore run steps 1 to
    // 10, then 11 to 20, and a check at a step already taken would run none.
    while (tick.load() <= static_cast<uint32_t>(check.step)) {
      step_enemy(enemy, player, *world, tick);
      tick.fetch_add(1);
    }
    SCOPED_TRACE(testing::Message() << "after step " << check.step);
    EXPECT_EQ(enemy.x, check.x);
    EXPECT_EQ(enemy.y, check.y);
    if (check.on_ground >= 0) {
      EXPECT_EQ(enemy.on_ground, check.on_ground);
    }
  }
}

TEST(StepEnemy, Chases) {
  const auto open = [](World&) {};
  // Walking covers 1 pixel a step and falling 2.5. Down the shaft that is (4750 - 1000) / 2.5 =
  // 1500 steps, and at step 1500 on_ground is still 0: the landing is noticed on a later step,
  // hence the second look at 1510.
  const Chase chases[] = {
      {"within a pixel of the player it swaps sides every step",
       floor_at_row_102,
       33.0f,
       1000.0f,
       32.5f,
       1000.0f,
       {{1, 32.0f, 1000.0f, 1}, {2, 33.0f, 1000.0f, -1}, {3, 32.0f, 1000.0f, -1}}},
      {"level with the player it stays",
       floor_at_row_102,
       40.0f,
       1000.0f,
       40.0f,
       1000.0f,
       {{5, 40.0f, 1000.0f, 1}}},
      {"whole x walking left stops flush at 10k + 10",
       [](World& w) { wall_in_column(w, 2); },
       40.0f,
       1000.0f,
       0.0f,
       1000.0f,
       {{10, 30.0f, 1000.0f, -1}, {20, 30.0f, 1000.0f, -1}}},
      {"whole x walking right stops flush at 10k - 10",
       [](World& w) { wall_in_column(w, 10); },
       80.0f,
       1000.0f,
       200.0f,
       1000.0f,
       {{10, 90.0f, 1000.0f, -1}, {20, 90.0f, 1000.0f, -1}}},
      {"half-pixel x walking left goes into the rock",
       [](World& w) { wall_in_column(w, 2); },
       40.5f,
       1000.0f,
       0.0f,
       1000.0f,
       {{11, 29.5f, 1000.0f, -1}, {15, 25.5f, 1000.0f, -1}}},
      {"half-pixel x walking right stops half a pixel inside",
       [](World& w) { wall_in_column(w, 10); },
       80.5f,
       1000.0f,
       200.0f,
       1000.0f,
       {{10, 90.5f, 1000.0f, -1}, {20, 90.5f, 1000.0f, -1}}},
      {"no floor limit: down a shaft to stand on row 477",
       [](World& w) {
         fill_cells(w, 40, 60, 110, WORLD_ROWS - 1);
         // Reopens one column of the rock just filled, so it has to come second. The shaft is
         // exactly as wide as the enemy, and the player shares its x, so nothing pulls it
         // sideways.
         fill_cells(w, 50, 50, 110, 476, BLOCK_UNDERGROUND);
       },
       500.0f,
       1000.0f,
       500.0f,
       4790.0f,
       {{1, 500.0f, 1002.5f, 0}, {1500, 500.0f, 4750.0f, 0}, {1510, 500.0f, 4750.0f, 1}}},
      {"lower than the player it jumps, and stops rising once level",
       floor_at_row_102,
       60.0f,
       1000.0f,
       60.0f,
       990.0f,
       {{1, 60.0f, 1000.0f, 1},
        {2, 60.0f, 995.0f, 1},
        {3, 60.0f, 992.5f, -1},
        {4, 60.0f, 990.0f, -1},
        {5, 60.0f, 992.5f, -1},
        {6, 60.0f, 990.0f, -1}}},
      {"a pixel lower is not enough to jump",
       floor_at_row_102,
       60.0f,
       1000.0f,
       60.0f,
       999.0f,
       {{5, 60.0f, 1000.0f, 1}}},
      {"walking left it sees the left edge and stops at 0",
       floor_at_row_102,
       3.0f,
       1000.0f,
       -100.0f,
       1000.0f,
       {{3, 0.0f, 1000.0f, -1}, {6, 0.0f, 1000.0f, -1}}},
      {"falls through open air, every step",
       open,
       100.0f,
       100.0f,
       100.0f,
       0.0f,
       {{4, 100.0f, 110.0f, 0}}},
  };
  for (const Chase& chase : chases) run_chase(chase);
}

TEST(StepEnemy, NeverLeavesTheWorldNorReadsBeyondIt) {
  auto world = make_open_world();
  Enemy enemy{};
  enemy.x = 7189.0f;
  enemy.y = 4770.0f;
  // Up and to the right of the world, so the enemy is drawn toward the right edge and has reason
  // to jump throughout.
  const Player player = player_at(9000.0f, -100.0f);
  for (std::atomic<uint32_t> tick{1}; tick.load() < 200; tick.fetch_add(1))
    step_enemy(enemy, player, *world, tick);
  // The rock beyond row 479 holds it up and the right limit stops it at 7189.
  EXPECT_EQ(enemy.x, 7189.0f);
  // A range, since the height depends on where in a jump the last step falls. At 4780 its feet are
  // on the world's bottom edge, 4800.
  EXPECT_LE(enemy.y, 4780.0f);
  EXPECT_GE(enemy.y, 4740.0f);
}

TEST(EnemyScreenPosition, ClampsAtTheWorldsEdgesByTheEnemiesOwnRule) {
  struct Row {
    const char* name;
    float x, y, px, py;
    int32_t w, h;
    float sx, sy;
  };
  // A following axis gives enemy - player + half the screen, as in 3010 - 3000 + 720 = 730.
  // Clamped left or top gives the world position itself; clamped right takes off 7200 - 1440 =
  // 5760, so 7100 shows at 1340. Where the right clamp sets in the result jumps: 6480 shows at 730
  // with the player at 6470, but at 720 with the player at 6470.5. The bottom test adds no figure
  // size: 4350 + 450 = 4800 still follows, giving 460 where clamping would give 461.
  const Row rows[] = {
      {"near the start: clamped left, following down", 530, 1000, 30, 1000, 1440, 900, 530, 450},
      {"near the far corner: clamped right and bottom", 7100, 4700, 7000, 4500, 1440, 900, 1340,
       800},
      {"following on both axes", 3010, 2005, 3000, 2000, 1440, 900, 730, 455},
      {"an odd width takes the truncated half", 3010, 2005, 3000, 2000, 1681, 900, 850, 455},
      {"on the start bounds, where both rules agree", 730, 460, 720, 450, 1440, 900, 730, 460},
      {"the right test counts the width: 6470 + 720 + 10 = 7200 follows", 6480, 2000, 6470, 2000,
       1440, 900, 730, 450},
      {"just past it: clamped", 6480, 2000, 6470.5f, 2000, 1440, 900, 720, 450},
      {"exactly on the bottom bound, odd height: following", 100, 4360, 100, 4350, 1440, 901, 100,
       460},
      {"a load's screen wider than the world: clamped left", 700, 300, 3600, 300, 8000, 900, 700,
       300},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ScreenPoint s =
        enemy_screen_position(row.x, row.y, player_at(row.px, row.py, row.w, row.h));
    EXPECT_EQ(s.x, row.sx);
    EXPECT_EQ(s.y, row.sy);
  }
}

// Reads what the render thread may read of an enemy.
ScreenPoint drawn_at(Enemy& enemy, ALLEGRO_BITMAP** image = nullptr) {
  // One lock covers the image and both coordinates, so they belong to the same report.
  std::lock_guard lock(enemy.guard);
  if (image) *image = enemy.image;
  return {enemy.screen_x, enemy.screen_y};
}

// Polls `done` for up to five seconds.
bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A last look, since the condition may have come true during the final pause.
  return done();
}

TEST(EnemyThread, ReportsInStepsOnWakesAndTakesOneLastStepWhenStopped) {
  ASSERT_TRUE(al_init());
  auto world = make_open_world();
  // Keeps the enemy at y 1000, so that its steps change x alone.
  floor_at_row_102(*world);
  PlayerShare share;
  publish_player(share, player_at(30.0f, 1000.0f));
  std::atomic<uint32_t> tick{5};
  Enemy enemy{};
  enemy.tick = &tick;
  EnemyArgs args{};
  ASSERT_TRUE(init_worker_wake(args.wake));
  args.index = 2;
  // args holds plain pointers to this test's locals, which must outlive the thread.
  args.enemy = &enemy;
  args.world = world.get();
  args.player = &share;
  // Before the thread starts, or its first line could be missed.
  testing::internal::CaptureStdout();
  ALLEGRO_THREAD* thread = al_create_thread(enemy_thread, &args);
  ASSERT_NE(thread, nullptr);
  al_start_thread(thread);

  ALLEGRO_BITMAP* image = nullptr;
  // The comma runs drawn_at for the pointer it stores, then tests that pointer. A non-null image
  // is the sign that the thread has set itself up.
  ASSERT_TRUE(eventually([&] { return drawn_at(enemy, &image), image != nullptr; }));
  EXPECT_EQ(al_get_bitmap_width(image), 10);
  EXPECT_EQ(al_get_bitmap_height(image), 20);
  const int flags = al_get_bitmap_flags(image);
  EXPECT_TRUE(flags & ALLEGRO_MEMORY_BITMAP);
  EXPECT_FALSE(flags & ALLEGRO_CONVERT_BITMAP) << "the render thread converts it, not the enemy";
  unsigned char r, g, b;
  al_unmap_rgb(al_get_pixel(image, 5, 10), &r, &g, &b);
  EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({255, 0, 0}));
  // Before its first wake it is drawn where it starts (630 with the view at
  // the world's left edge), never at the screen's corner.
  EXPECT_EQ(drawn_at(enemy).x, 630.0f);
  EXPECT_EQ(drawn_at(enemy).y, 450.0f);
  EXPECT_EQ(enemy.x, 630.0f) << "no step before the first wake";

  // Enemy 2 starts at 630 and walks left toward the player at 30.
  wake_worker(args.wake);
  // Polled, because the step happens on the other thread some time after the wake.
  EXPECT_TRUE(eventually([&] { return drawn_at(enemy).x == 629.0f; }));
  EXPECT_EQ(drawn_at(enemy).y, 450.0f);
  stop_worker(args.wake, thread);
  EXPECT_EQ(enemy.x, 628.0f) << "the stop's wake-up takes one more step";
  EXPECT_EQ(drawn_at(enemy).x, 628.0f);
  // Read after the stop, when the shutdown line has been printed too.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Enemy Thread #2 reporting in!\nEnemy thread #2, shutting down!\n");
  // The image outlives the thread that made it, so it is destroyed here.
  al_destroy_bitmap(image);
  // Only now that the thread has stopped: it waits on this condition and mutex.
  al_destroy_cond(args.wake.cond);
  al_destroy_mutex(args.wake.mutex);
}

}  // namespace
