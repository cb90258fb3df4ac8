// The save writer: what a Save click saves, in what order saves reach the
// disk, and that closing the game lets a save finish.
#include "simulation/save_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "simulation/save_file.h"
#include "small_world.h"
#include "temp_dir_test.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh working directory and a running writer.
class SaveWriterTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    start_save_writer(saves_);
  }
  void TearDown() override {
    stop_save_writer(saves_);
    TempDirTest::TearDown();
  }

  // Loads the save file into a fresh world and player.
  Player load_saved(World& world) {
    Player player = player_at(0.0f, 0.0f);
    init_world(world);
    testing::internal::CaptureStdout();
    load_world(world, player, types_);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Loaded the world!\n");
    return player;
  }

  BlockTypes types_ = plain_block_types();
  SaveWriter saves_;
};

TEST_F(SaveWriterTest, SaveHoldsTheMomentOfTheClickNotWhatFollows) {
  auto world = make_open_world();
  Player player = player_at(3000.0f, 2000.0f);
  player.gold = 2;
  queue_save(saves_, *world, player);
  // Play goes on at once: digs, placements and steps after the click.
  put_cell(*world, 300, 200, types_[BLOCK_GOLD]);
  fill_cells(*world, 0, 719, 400, 479, BLOCK_STONE);
  player.x = 10.0f;
  player.gold = 9;
  wait_for_saves(saves_);
  World saved;
  const Player loaded = load_saved(saved);
  EXPECT_EQ(loaded.x, 3000.0f);
  EXPECT_EQ(loaded.gold, 2);
  EXPECT_EQ(saved.cells[cell_index(300, 200)].type, BLOCK_AIR);
  EXPECT_EQ(saved.cells[cell_index(719, 479)].type, BLOCK_AIR);
}

TEST_F(SaveWriterTest, SavesLandInClickOrderAndTheLastClickWins) {
  auto world = make_open_world();
  testing::internal::CaptureStdout();
  for (int i = 1; i <= 6; ++i) {
    fill_cells(*world, i, i, 300, 300, BLOCK_DIRT);
    queue_save(saves_, *world, player_at(100.0f * i, 2000.0f));
  }
  wait_for_saves(saves_);
  const std::string said = testing::internal::GetCapturedStdout();
  // Saves that waited behind one being written are folded into the newest.
  EXPECT_GE(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_EQ(said.find("Could not"), std::string::npos) << said;
  World saved;
  EXPECT_EQ(load_saved(saved).x, 600.0f);
  EXPECT_EQ(saved.cells[cell_index(6, 300)].type, BLOCK_DIRT);
}

TEST_F(SaveWriterTest, StoppingLetsTheWaitingSaveFinishAndSaySo) {
  auto world = make_open_world();
  fill_cells(*world, 5, 5, 5, 5, BLOCK_GOLD);
  testing::internal::CaptureStdout();
  queue_save(saves_, *world, player_at(1234.0f, 2000.0f));
  stop_save_writer(saves_);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Saved the world!\n");
  World saved;
  EXPECT_EQ(load_saved(saved).x, 1234.0f);
  EXPECT_EQ(saved.cells[cell_index(5, 5)].type, BLOCK_GOLD);
  EXPECT_TRUE(wait_for_saves_for(saves_, 0.0));
}

}  // namespace
