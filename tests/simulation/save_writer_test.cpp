// The save writer: what a Save click saves, in what order saves reach the
// disk, that closing the game lets a save finish, and that a thread waiting
// for the saves never waits out the writer's rests.
#include "simulation/save_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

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

// One way a thread comes to wait for the saves, as the game does it.
struct WaitWay {
  const char* name;
  bool (*wait)(SaveWriter& writer);  // true when every save was written
};

// Names the row in the test's output.
void PrintTo(const WaitWay& way, std::ostream* out) { *out << way.name; }

const WaitWay WAIT_WAYS[] = {
    {"a Load",
     [](SaveWriter& w) {
       wait_for_saves(w);
       return true;
     }},
    // A lost display grants a save this long in the game.
    {"a lost display", [](SaveWriter& w) { return wait_for_saves_for(w, 3.0); }},
    {"closing the game",
     [](SaveWriter& w) {
       stop_save_writer(w);
       return true;
     }},
};

// A writer whose every rest would last an hour: only a writer that stops
// resting once a thread waits lets these tests end in time.
class PacedSaveWriterTest : public SaveWriterTest, public testing::WithParamInterface<WaitWay> {
 protected:
  void SetUp() override {
    saves_.pace_work_seconds = 0.0;
    saves_.pace_rest_seconds = 3600.0;
    SaveWriterTest::SetUp();
  }
};

TEST_P(PacedSaveWriterTest, AWaiterGetsTheNewestSaveWithoutWaitingOutARest) {
  auto world = make_open_world();
  testing::internal::CaptureStdout();
  queue_save(saves_, *world, player_at(1000.0f, 2000.0f));
  // The writer is now resting in the middle of that save; a newer one comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  fill_cells(*world, 7, 7, 300, 300, BLOCK_GOLD);
  queue_save(saves_, *world, player_at(2000.0f, 2000.0f));
  auto waited = std::async(std::launch::async, GetParam().wait, std::ref(saves_));
  const bool in_time = waited.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!in_time) {
    // A waiter left behind a rest is freed as at shutdown, so a fault fails, not hangs.
    std::lock_guard lock(saves_.guard);
    saves_.stopping = true;
    saves_.changed.notify_all();
  }
  EXPECT_TRUE(in_time);
  EXPECT_TRUE(waited.get());
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("Saved the world!"), std::string::npos) << said;
  EXPECT_EQ(said.find("Could not"), std::string::npos) << said;
  World saved;
  EXPECT_EQ(load_saved(saved).x, 2000.0f);
  EXPECT_EQ(saved.cells[cell_index(7, 300)].type, BLOCK_GOLD);
}

INSTANTIATE_TEST_SUITE_P(EveryWayToWait, PacedSaveWriterTest, testing::ValuesIn(WAIT_WAYS),
                         [](const testing::TestParamInfo<WaitWay>& row) {
                           std::string name = row.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

}  // namespace
