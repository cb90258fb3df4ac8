// The collision tests and the player's step, run as whole sequences over
// small hand-built worlds: a floor, a wall, a ledge, a low ceiling.
#include "simulation/movement.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "small_world.h"

namespace {

// Checks movement at three levels: the edge tests on hand-made cells, the lookup that turns pixels
// into grid cells, and update_player run step by step. The cell tests call the helpers directly
// with one wall or open cell at x 100. The sequences start from an open world, let a build
// function add rock, then hold keys for some steps and compare the player at chosen steps.
// Positions are in pixels and a cell is 10 wide and high, so row 102 begins at y 1020.
Block cell_at(float x, bool passable) {
  Block b{};
  b.type = passable ? BLOCK_AIR : BLOCK_STONE;
  b.passable = passable ? 1 : 0;
  b.x = x;
  return b;
}

TEST(CollisionTests, CompareCellEdgesExactly) {
  struct Row {
    const char* name;
    // Wrapping the call in a lambda delays it until the loop below, so it runs with its row's name
    // already in the trace.
    std::function<bool()> test;
    bool expected;
  };
  // Both cells cover x 100 to 110 and the figure is 10 wide. It therefore touches the wall's left
  // edge at x 90 and its right edge at x 110, and half a pixel more, 90.5, already overlaps.
  const Block open = cell_at(100.0f, true);
  const Block wall = cell_at(100.0f, false);
  const Row rows[] = {
      {"span: own cell solid", [&] { return span_clear(wall, open, 80.0f); }, false},
      {"span: both open", [&] { return span_clear(open, open, 95.0f); }, true},
      {"span: ends exactly on the wall's edge", [&] { return span_clear(open, wall, 90.0f); },
       true},
      {"span: reaches into the wall", [&] { return span_clear(open, wall, 90.5f); }, false},
      {"left: at x 0 whatever the cells", [&] { return can_step_left(open, open, 0.0f); }, false},
      {"left: open column", [&] { return can_step_left(open, open, 110.0f); }, true},
      {"left: flush with the lower wall", [&] { return can_step_left(wall, open, 110.0f); }, false},
      {"left: flush with the upper wall", [&] { return can_step_left(open, wall, 110.0f); }, false},
      {"left: only exact flushness stops", [&] { return can_step_left(wall, wall, 105.0f); }, true},
      {"right: open up to the limit", [&] { return can_step_right(open, open, 7189.5f); }, true},
      {"right: the 7190 limit", [&] { return can_step_right(open, open, 7190.0f); }, false},
      {"right: ending flush with the wall", [&] { return can_step_right(wall, open, 90.0f); },
       true},
      {"right: lower wall overlapped", [&] { return can_step_right(wall, open, 90.5f); }, false},
      {"right: upper wall overlapped", [&] { return can_step_right(open, wall, 92.5f); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.test(), row.expected);
  }
}

TEST(CellForCollision, OutsideTheGridIsRockAtItsOwnPosition) {
  auto world = make_open_world();
  struct Row {
    const char* name;
    // 64-bit indices, because the far row's 3000000000 does not fit in 32 bits.
    int64_t column, row;
    bool passable;
    float x, y;
  };
  const Row rows[] = {
      {"inside", 5, 7, true, 50.0f, 70.0f},
      {"left of column 0", -1, 7, false, -10.0f, 70.0f},
      {"right of column 719", 720, 7, false, 7200.0f, 70.0f},
      {"above row 0", 5, -1, false, 50.0f, -10.0f},
      {"below row 479", 5, 480, false, 50.0f, 4800.0f},
      {"far away", 3000000000LL, -3000000000LL, false, 3e10f, -3e10f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Block cell = cell_for_collision(*world, row.column, row.row);
    EXPECT_EQ(cell.passable != 0, row.passable);
    // The position has to be index times 10 even outside the grid, as -1 gives -10. The comparison
    // allows for float rounding, which matters at 3e10.
    EXPECT_FLOAT_EQ(cell.x, row.x);
    EXPECT_FLOAT_EQ(cell.y, row.y);
  }
}

TEST(CellOfPx, TruncatesTowardZeroAndSaturates) {
  EXPECT_EQ(cell_of_px(29.9f), 2);
  // Truncation makes everything above -10 px count as cell 0, so the first cell outside the world
  // is reached only at exactly -10.
  EXPECT_EQ(cell_of_px(-9.9f), 0);
  EXPECT_EQ(cell_of_px(-10.0f), -1);
  // The result is the largest 32-bit integer, 2147483647, divided by 10 with the remainder
  // dropped. A huge float thus still gives a usable index instead of an undefined conversion.
  EXPECT_EQ(cell_of_px(3e38f), 214748364);
  EXPECT_EQ(cell_of_px(-3e38f), -214748364);
}

// A stretch of held keys lasting some steps.
struct Phase {
  int steps;
  bool left, right, up;
};

// The player's state expected after a given step (1-based); on_ground -1: not checked.
struct Check {
  // Checks must be listed in rising step order: run_sequence only moves forward through them, so
  // one listed too late would block those after it.
  int step;
  // Compared exactly. The ordinary positions are multiples of 0.5, which a float holds without
  // rounding.
  float x, y;
  int on_ground;
};

struct Sequence {
  const char* name;
  // Adds rock to a world that starts out open.
  std::function<void(World&)> build;
  float x, y;
  uint8_t on_ground;
  std::vector<Phase> phases;
  std::vector<Check> checks;
};

// Sixty steps reach past the last step checked with it, 43.
constexpr Phase UP{60, false, false, true};

// The figure is two rows high, 20 px, so on this floor, whose top is at y 1020, it rests at y 1000
// and fills rows 100 and 101.
void floor_at_row_102(World& w) { fill_cells(w, 0, WORLD_COLS - 1, 102, 102); }

// Plays one sequence on a fresh world and player. The step count and the next check carry over
// from phase to phase, so check steps count from the start of the sequence, not of a phase.
void run_sequence(const Sequence& seq) {
  SCOPED_TRACE(seq.name);
  auto world = make_open_world();
  seq.build(*world);
  Player player{};
  player.x = seq.x;
  player.y = seq.y;
  player.on_ground = seq.on_ground;
  std::atomic<uint32_t> tick{1};  // past jump_end, so a standing figure may jump at once
  int32_t jump_end = 0;
  int step = 0;
  size_t next = 0;
  for (const Phase& phase : seq.phases) {
    // Set once per phase; the slots stay as they are through all its steps, like keys held down.
    player.keys[ALLEGRO_KEY_LEFT] = phase.left;
    player.keys[ALLEGRO_KEY_RIGHT] = phase.right;
    player.keys[ALLEGRO_KEY_UP] = phase.up;
    for (int i = 0; i < phase.steps; ++i) {
      update_player(player, *world, tick, jump_end);
      ++step;
      // The tick starts at 1, so after step n it must be n + 1. A failed assert leaves this
      // sequence only, and the remaining ones still run.
      ASSERT_EQ(tick.load(), static_cast<uint32_t>(step + 1)) << "one tick per step";
      // A loop rather than an if, so that several checks may name the same step.
      for (; next < seq.checks.size() && seq.checks[next].step == step; ++next) {
        const Check& c = seq.checks[next];
        SCOPED_TRACE(testing::Message() << "after step " << step);
        EXPECT_EQ(player.x, c.x);
        EXPECT_EQ(player.y, c.y);
        if (c.on_ground >= 0) {
          EXPECT_EQ(player.on_ground, c.on_ground);
        }
      }
    }
  }
  // Without this, a check that was never reached would go unnoticed and the sequence would pass.
  EXPECT_EQ(next, seq.checks.size()) << "a check lies past the last step";
}

TEST(UpdatePlayer, Sequences) {
  const auto nothing = [](World&) {};
  // A fall takes 2.5 px a step and Up lifts 5, so a rise gains 2.5 net. In the standing jump, step
  // 1 lifts the full 5 to 995, steps 2 to 10 climb to 972.5 and step 11 only falls, to 975.
  // on_ground is still 1 there, so a second rise starts in mid-air at step 12, clears it and peaks
  // at 950 in step 21. The fall reaches 1000 at step 41, on_ground is set one step later, and the
  // next jump comes at step 43.
  const Sequence sequences[] = {
      {"standing jump with Up held",
       floor_at_row_102,
       30.0f,
       1000.0f,
       1,
       {UP},
       {{1, 30, 995.0f, 1},
        {2, 30, 992.5f, -1},
        {10, 30, 972.5f, -1},
        {11, 30, 975.0f, 1},
        {12, 30, 972.5f, 0},
        {21, 30, 950.0f, -1},
        {22, 30, 952.5f, -1},
        {41, 30, 1000.0f, 0},
        {42, 30, 1000.0f, 1},
        {43, 30, 995.0f, 1}}},
      {"low ceiling over both columns",
       [](World& w) {
         floor_at_row_102(w);
         // Row 99 ends at y 1000, right at the figure's head. A jump still lifts it 5 px to 995,
         // but inside the rock it cannot rise again, so it falls back in two steps and the pattern
         // repeats every three.
         fill_cells(w, 3, 4, 99, 99);
       },
       30.0f,
       1000.0f,
       1,
       {UP},
       {{1, 30, 995.0f, -1},
        {2, 30, 997.5f, -1},
        {3, 30, 1000.0f, -1},
        {4, 30, 995.0f, -1},
        {5, 30, 997.5f, -1},
        {6, 30, 1000.0f, -1},
        {30, 30, 1000.0f, -1}}},
      {"releasing Up stops the rise, pressing again resumes it",
       floor_at_row_102,
       30.0f,
       1000.0f,
       1,
       {{3, false, false, true}, {2, false, false, false}, {2, false, false, true}},
       {{3, 30, 990.0f, -1}, {5, 30, 995.0f, -1}, {6, 30, 992.5f, 1}, {7, 30, 990.0f, -1}}},
      {"walking right stops at 10k - 10",
       [](World& w) {
         floor_at_row_102(w);
         // The wall begins at x 100. From 30, 24 steps of 2.5 px reach 90, where the figure's
         // right side touches it, and the other six steps change nothing.
         fill_cells(w, 10, 10, 90, 101);
       },
       30.0f,
       1000.0f,
       1,
       {{30, false, true, false}},
       {{1, 32.5f, 1000.0f, -1}, {24, 90.0f, 1000.0f, -1}, {30, 90.0f, 1000.0f, 1}}},
      {"walking left stops at 10k + 10",
       [](World& w) {
         floor_at_row_102(w);
         // The wall ends at x 30, which 12 steps from 60 reach exactly. The left test stops only
         // on exact contact, so the start must lie a whole number of 2.5 px steps away.
         fill_cells(w, 2, 2, 90, 101);
       },
       60.0f,
       1000.0f,
       1,
       {{30, true, false, false}},
       {{12, 30.0f, 1000.0f, -1}, {30, 30.0f, 1000.0f, -1}}},
      {"a wall in the upper row alone stops a step right",
       [](World& w) {
         floor_at_row_102(w);
         // Only the row at the figure's head is blocked, so this fails if the step looks at the
         // lower cell alone. Four steps cover the 10 px to the wall.
         fill_cells(w, 10, 10, 100, 100);
       },
       80.0f,
       1000.0f,
       1,
       {{10, false, true, false}},
       {{10, 90.0f, 1000.0f, -1}}},
      {"a wall in the lower row alone stops a step right",
       [](World& w) {
         floor_at_row_102(w);
         fill_cells(w, 10, 10, 101, 101);
       },
       80.0f,
       1000.0f,
       1,
       {{10, false, true, false}},
       {{10, 90.0f, 1000.0f, -1}}},
      {"a wall in the upper row alone stops a step left",
       [](World& w) {
         floor_at_row_102(w);
         fill_cells(w, 2, 2, 100, 100);
       },
       40.0f,
       1000.0f,
       1,
       {{10, true, false, false}},
       {{10, 30.0f, 1000.0f, -1}}},
      {"a wall in the lower row alone stops a step left",
       [](World& w) {
         floor_at_row_102(w);
         fill_cells(w, 2, 2, 101, 101);
       },
       40.0f,
       1000.0f,
       1,
       {{10, true, false, false}},
       {{10, 30.0f, 1000.0f, -1}}},
      {"Left and Right together on open ground cancel",
       floor_at_row_102,
       50.0f,
       1000.0f,
       1,
       {{5, true, true, false}},
       {{1, 50.0f, 1000.0f, -1}, {5, 50.0f, 1000.0f, -1}}},
      {"Left and Right together flush with a wall on the left move right only",
       [](World& w) {
         floor_at_row_102(w);
         // In step 1 the wall blocks Left, so Right alone moves the figure to 32.5. It is then no
         // longer exactly flush, both keys act, and they cancel from step 2 on.
         fill_cells(w, 2, 2, 90, 101);
       },
       30.0f,
       1000.0f,
       1,
       {{5, true, true, false}},
       {{1, 32.5f, 1000.0f, -1}, {5, 32.5f, 1000.0f, -1}}},
      {"the world's left edge: x never goes below 0",
       floor_at_row_102,
       5.0f,
       1000.0f,
       1,
       {{5, true, false, false}},
       {{1, 2.5f, 1000.0f, -1}, {2, 0.0f, 1000.0f, -1}, {5, 0.0f, 1000.0f, -1}}},
      {"the right limit: 7187.5 is as far as a walk goes",
       floor_at_row_102,
       7180.0f,
       1000.0f,
       1,
       {{6, false, true, false}},
       {{3, 7187.5f, 1000.0f, -1}, {6, 7187.5f, 1000.0f, -1}}},
      {"the floor limit: the fall stops at 4720 over open cells",
       nothing,
       50.0f,
       4710.0f,
       0,
       {{6, false, false, false}},
       {{3, 50.0f, 4717.5f, 0}, {4, 50.0f, 4720.0f, 0}, {5, 50.0f, 4720.0f, 1}}},
      {"walking off a ledge keeps on_ground, so Up jumps in mid-air",
       [](World& w) { fill_cells(w, 0, 9, 102, 102); },
       85.0f,
       1000.0f,
       1,
       {{10, false, true, false}, {1, false, false, true}},
       {{6, 100.0f, 1000.0f, 1},
        {7, 102.5f, 1002.5f, 1},
        {10, 110.0f, 1010.0f, 1},
        {11, 110.0f, 1007.5f, 0}}},
      {"above the top row is rock: a jump cannot climb out of the world",
       nothing,
       50.0f,
       -5.0f,
       1,
       {UP},
       {{1, 50.0f, -7.5f, -1},
        {2, 50.0f, -10.0f, -1},
        {3, 50.0f, -7.5f, -1},
        {4, 50.0f, -10.0f, -1},
        {5, 50.0f, -7.5f, -1}}},
      {"a position far beyond the world stays put, inside rock",
       nothing,
       3e38f,
       -3e38f,
       0,
       {{3, true, true, true}},
       {{3, 3e38f, -3e38f, 1}}},
      {"a position far before the world stays put, inside rock",
       nothing,
       -1e9f,
       1e30f,
       0,
       {{3, true, false, true}},
       {{3, -1e9f, 1e30f, 1}}},
  };
  // For the two positions far outside the world, unchanged coordinates say little: near 1e9
  // neighbouring floats are 64 apart, so a 2.5 px step is rounded away. on_ground turning from 0
  // to 1 is what shows that the fall was refused.
  for (const Sequence& seq : sequences) run_sequence(seq);
}

}  // namespace
