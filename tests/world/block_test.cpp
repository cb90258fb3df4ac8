// The block-type table and the grid's storage order and bounds.
#include "world/block.h"

#include <allegro5/allegro.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "world/world.h"

// Checks the table of block prototypes and the world grid that is filled from it. The two table
// tests start Allegro before init_block_types, because they read the bitmaps it leaves in the
// table; the grid tests fill theirs with describe_block_types and look at no images. Each test
// builds its own table or world, so none depends on another having run. The change log test keeps
// a value of world.version, writes cells, then hands the old value to find_changes_since to learn
// what was written in between.
TEST(BlockTypes, PrototypesCarryTheirNamesIdsAndPassability) {
  ASSERT_TRUE(al_init());
  BlockTypes types;
  init_block_types(types);
  struct Row {
    int id;
    const char* name;  // compared over all 8 bytes
    bool passable;
  };
  const Row rows[] = {
      {BLOCK_NULL, "NULL\0\0\0\0", false},   {BLOCK_AIR, "Air\0\0\0\0\0", true},
      {BLOCK_DIRT, "Dirt\0\0\0\0", false},   {BLOCK_GRASS, "Grass\0\0\0", false},
      {BLOCK_STONE, "Stone\0\0\0", false},   {BLOCK_GOLD, "Gold\0\0\0\0", false},
      {BLOCK_UNDERGROUND, "Undergro", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(types[row.id].type, row.id);
    // "Undergro" fills all 8 bytes and leaves no room for a terminator, so a string comparison
    // could run past the field. The padding after shorter names must be zero too.
    EXPECT_EQ(std::memcmp(types[row.id].name, row.name, 8), 0);
    EXPECT_EQ(types[row.id].passable != 0, row.passable);
    ASSERT_NE(types[row.id].image, nullptr);
    EXPECT_EQ(al_get_bitmap_width(types[row.id].image), BLOCK_SIZE);
  }
}

TEST(BlockTypes, ImagesAreFilledWithTheirColoursAndUndergroundSharesNulls) {
  ASSERT_TRUE(al_init());
  BlockTypes types;
  init_block_types(types);
  EXPECT_EQ(types[BLOCK_UNDERGROUND].image, types[BLOCK_NULL].image);
  // Stops before BLOCK_UNDERGROUND, whose image is the null block's own and would fail the
  // pairwise check below.
  for (int id = BLOCK_NULL; id < BLOCK_UNDERGROUND; ++id) {
    SCOPED_TRACE(id);
    for (int other = id + 1; other < BLOCK_UNDERGROUND; ++other)
      EXPECT_NE(types[id].image, types[other].image);
    unsigned char r, g, b;
    // With blocks 10 pixels wide, (9, 9) is the far corner, so a fill that stops short shows here.
    al_unmap_rgb(al_get_pixel(types[id].image, 9, 9), &r, &g, &b);
    const BlockColour expected = block_colour(id);
    EXPECT_EQ(r, expected.r);
    EXPECT_EQ(g, expected.g);
    EXPECT_EQ(b, expected.b);
  }
  // The loop only compares images with block_colour, so a wrong colour used by both would pass;
  // air is therefore also held to fixed numbers.
  const BlockColour air = block_colour(BLOCK_AIR);
  EXPECT_EQ(air.r, 125);
  EXPECT_EQ(air.g, 125);
  EXPECT_EQ(air.b, 255);
}

TEST(WorldGrid, CellsAreStoredColumnByColumn) {
  struct Row {
    int column, row, index;
  };
  // The index is column * 480 + row, so the last cell is 719 * 480 + 479 = 345599.
  const Row rows[] = {{0, 0, 0}, {0, 479, 479}, {1, 0, 480}, {719, 479, WORLD_CELLS - 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.index);
    EXPECT_EQ(cell_index(row.column, row.row), row.index);
  }
}

TEST(WorldGrid, FindCellReportsCellsOutsideTheGridAsAbsent) {
  World world;
  init_world(world);
  struct Row {
    int column, row;
    bool present;
  };
  // Column and row must be checked separately: (1, -1) would give index 479 and (0, 480) index
  // 480, both real cells of another column. The extreme values would overflow if the index were
  // computed before the check.
  const Row rows[] = {{0, 0, true},          {719, 479, true},     {-1, 0, false}, {720, 0, false},
                      {0, -1, false},        {0, 480, false},      {1, -1, false}, {-1, 480, false},
                      {INT32_MIN, 0, false}, {0, INT32_MAX, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.column << "," << row.row);
    const Block* cell = find_cell(world, row.column, row.row);
    EXPECT_EQ(cell != nullptr, row.present);
    if (cell) {
      EXPECT_EQ(cell, &world.cells[cell_index(row.column, row.row)]);
    }
  }
}

TEST(WorldGrid, PutCellCopiesThePrototypeAndStampsThePosition) {
  World world;
  init_world(world);
  BlockTypes types;
  describe_block_types(types);
  types[BLOCK_GOLD].x = 123.0f;  // a prototype's own position means nothing
  const uint32_t before = world.version.load();
  ASSERT_TRUE(put_cell(world, 719, 479, types[BLOCK_GOLD]));
  const Block& cell = world.cells[cell_index(719, 479)];
  EXPECT_EQ(cell.type, BLOCK_GOLD);
  EXPECT_EQ(cell.x, 7190.0f);
  EXPECT_EQ(cell.y, 4790.0f);
  EXPECT_NE(world.version.load(), before);
  EXPECT_FALSE(put_cell(world, 720, 0, types[BLOCK_GOLD]));
  EXPECT_FALSE(stamp_cell_position(world, 0, -1));
}

// A reader a few writes behind learns the box of cells written since; one
// too far behind, or behind a whole-world write, is told to read everything.
TEST(WorldGrid, ChangeLogGivesTheBoxOfCellsWrittenSince) {
  auto world = std::make_unique<World>();
  init_world(*world);
  BlockTypes types;
  describe_block_types(types);
  CellBox box{};
  ASSERT_TRUE(find_changes_since(*world, world->version.load(), box));
  // An empty box has its left edge at or past its right one.
  EXPECT_GE(box.left, box.right) << "nothing written yet";

  const uint32_t start = world->version.load();
  put_cell(*world, 300, 200, types[BLOCK_AIR]);
  ASSERT_TRUE(find_changes_since(*world, start, box));
  // Right and bottom are one past the last cell, so a single write at (300, 200) ends at (301,
  // 201).
  EXPECT_EQ((std::vector<int>{box.left, box.top, box.right, box.bottom}),
            (std::vector<int>{300, 200, 301, 201}));
  stamp_cell_position(*world, 12, 479);
  put_cell(*world, 719, 7, types[BLOCK_GOLD]);
  ASSERT_TRUE(find_changes_since(*world, start, box));
  // The box spans all three writes, (300, 200), (12, 479) and (719, 7), and so also covers cells
  // nobody wrote.
  EXPECT_EQ((std::vector<int>{box.left, box.top, box.right, box.bottom}),
            (std::vector<int>{12, 7, 720, 480}));
  // Relies on each write raising the version by exactly one, which leaves just the write at (719,
  // 7).
  const uint32_t before_last = world->version.load() - 1;
  ASSERT_TRUE(find_changes_since(*world, before_last, box));
  EXPECT_EQ((std::vector<int>{box.left, box.top, box.right, box.bottom}),
            (std::vector<int>{719, 7, 720, 8}));

  // Exactly as many writes as the log holds still reach back; one more does not.
  const uint32_t full_log = world->version.load();
  for (int i = 0; i < CHANGE_LOG_SIZE; ++i) put_cell(*world, i, 0, types[BLOCK_STONE]);
  ASSERT_TRUE(find_changes_since(*world, full_log, box));
  EXPECT_EQ((std::vector<int>{box.left, box.top, box.right, box.bottom}),
            (std::vector<int>{0, 0, CHANGE_LOG_SIZE, 1}));
  EXPECT_FALSE(find_changes_since(*world, full_log - 1, box));
  EXPECT_FALSE(find_changes_since(*world, world->version.load() + 1, box)) << "ahead of the world";

  const uint32_t before_replace = world->version.load();
  {
    std::unique_lock lock(world->guard);
    note_world_replaced(*world);
  }
  EXPECT_FALSE(find_changes_since(*world, before_replace, box));
  put_cell(*world, 5, 5, types[BLOCK_DIRT]);
  EXPECT_FALSE(find_changes_since(*world, before_replace, box));
  // The replacement itself counts as one version, so a reader that starts right after it sees only
  // the write at (5, 5).
  ASSERT_TRUE(find_changes_since(*world, before_replace + 1, box));
  EXPECT_EQ((std::vector<int>{box.left, box.top, box.right, box.bottom}),
            (std::vector<int>{5, 5, 6, 6}));
}

TEST(WorldGrid, SaturatingConversionNeverOverflows) {
  struct Row {
    double value;
    int32_t expected;
  };
  // Fractions are cut toward zero, so -2.9 gives -2 and not -3. The last value is NaN, which
  // compares false with both limits and needs its own answer, 0.
  const Row rows[] = {
      {2.9, 2},      {-2.9, -2}, {1e30, INT32_MAX}, {-1e30, INT32_MIN}, {2147483647.5, INT32_MAX},
      {0.0 / 0.0, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(saturate_to_int(row.value), row.expected);
  }
}
