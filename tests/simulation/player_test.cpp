// Keyboard handling and the player's start-up values.
#include "simulation/player.h"

#include <gtest/gtest.h>

#include <atomic>

#include "simulation/movement.h"
#include "small_world.h"

namespace {

ALLEGRO_EVENT key_event(ALLEGRO_EVENT_TYPE type, int keycode) {
  ALLEGRO_EVENT event{};
  event.type = type;
  event.keyboard.type = type;
  event.keyboard.keycode = keycode;
  return event;
}

}  // namespace

TEST(Player, DefaultsAreTheStartPosition) {
  Player player{};
  player.dirt = 7;
  player.keys[ALLEGRO_KEY_UP] = 1;
  set_player_defaults(player);
  EXPECT_EQ(player.x, 30.0f);
  EXPECT_EQ(player.y, 1000.0f);
  EXPECT_EQ(player.dirt, 0);
  EXPECT_EQ(player.keys[ALLEGRO_KEY_UP], 0);
  EXPECT_EQ(player.selected, 1);
  EXPECT_EQ(player.screen_w, 1440);
  EXPECT_EQ(player.screen_h, 900);
  EXPECT_EQ(player.on_ground, 0);
}

TEST(Player, KeysWriteTheirSharedSlotsAndSelection) {
  constexpr ALLEGRO_EVENT_TYPE DOWN = ALLEGRO_EVENT_KEY_DOWN;
  constexpr ALLEGRO_EVENT_TYPE UP = ALLEGRO_EVENT_KEY_UP;
  struct Step {
    ALLEGRO_EVENT_TYPE type;
    int keycode;
  };
  struct Row {
    const char* name;
    std::vector<Step> steps;
    int slot;  // slot to check, or -1
    int slot_value;
    int selected;
  };
  const Row rows[] = {
      {"W holds the jump slot", {{DOWN, ALLEGRO_KEY_W}}, ALLEGRO_KEY_UP, 1, 1},
      {"releasing W clears it though Up is held",
       {{DOWN, ALLEGRO_KEY_UP}, {DOWN, ALLEGRO_KEY_W}, {UP, ALLEGRO_KEY_W}},
       ALLEGRO_KEY_UP,
       0,
       1},
      {"A and Left share a slot", {{DOWN, ALLEGRO_KEY_A}}, ALLEGRO_KEY_LEFT, 1, 1},
      {"D and Right share a slot",
       {{DOWN, ALLEGRO_KEY_RIGHT}, {UP, ALLEGRO_KEY_D}},
       ALLEGRO_KEY_RIGHT,
       0,
       1},
      {"S and Down share a slot", {{DOWN, ALLEGRO_KEY_S}}, ALLEGRO_KEY_DOWN, 1, 1},
      {"letter keys keep no slot of their own", {{DOWN, ALLEGRO_KEY_W}}, ALLEGRO_KEY_W, 0, 1},
      {"4 selects Gold with none held", {{DOWN, ALLEGRO_KEY_4}}, -1, 0, 4},
      {"3 then 2", {{DOWN, ALLEGRO_KEY_3}, {DOWN, ALLEGRO_KEY_2}}, -1, 0, 2},
      {"a key-up never selects", {{DOWN, ALLEGRO_KEY_3}, {UP, ALLEGRO_KEY_1}}, -1, 0, 3},
      {"other keys are ignored", {{DOWN, ALLEGRO_KEY_5}, {DOWN, ALLEGRO_KEY_SPACE}}, -1, 0, 1},
      {"other event types are ignored", {{ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_4}}, -1, 0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Player player{};
    set_player_defaults(player);
    for (const Step& step : row.steps) handle_key(key_event(step.type, step.keycode), player);
    if (row.slot >= 0) {
      EXPECT_EQ(player.keys[row.slot], row.slot_value);
    }
    EXPECT_EQ(player.selected, row.selected);
    int held = 0;
    for (uint8_t key : player.keys) held += key;
    EXPECT_LE(held, 2);
  }
}

TEST(Player, ReadersGetTheLastPublishedCopy) {
  PlayerShare share;
  Player player{};
  set_player_defaults(player);
  player.x = 123.5f;
  publish_player(share, player);
  player.x = 999.0f;
  EXPECT_EQ(read_player(share).x, 123.5f);
}

// Losing the keyboard while Right and Up are held: once the keys are let go
// the figure stands where it is, a jump in progress ends with a landing and no
// new one starts; a key pressed again afterwards holds again.
TEST(Player, KeysLetGoOnFocusLossAndARepeatHoldsAgain) {
  auto world = make_open_world();
  fill_cells(*world, 0, WORLD_COLS - 1, 102, 102);  // a floor; feet rest at y 1000
  std::atomic<uint32_t> tick{0};
  int32_t jump_end = 0;
  auto steps = [&](Player& player, int count) {
    for (int i = 0; i < count; ++i) update_player(player, *world, tick, jump_end);
  };
  Player player = player_at(300.0f, 1000.0f);
  steps(player, 1);  // lands: on_ground
  player.selected = 3;
  handle_key(key_event(ALLEGRO_EVENT_KEY_DOWN, ALLEGRO_KEY_RIGHT), player);
  handle_key(key_event(ALLEGRO_EVENT_KEY_DOWN, ALLEGRO_KEY_UP), player);
  handle_key(key_event(ALLEGRO_EVENT_KEY_DOWN, ALLEGRO_KEY_S), player);
  player.keys[ALLEGRO_KEY_SPACE] = 1;  // any slot may be set, as a loaded save can
  steps(player, 5);                    // walking and rising
  ASSERT_GT(player.x, 300.0f);
  ASSERT_LT(player.y, 1000.0f);

  release_held_keys(player);
  const float x_released = player.x;
  steps(player, 120);  // two seconds: enough to land and to jump again if Up still counted
  EXPECT_EQ(player.x, x_released);
  EXPECT_EQ(player.y, 1000.0f);
  EXPECT_TRUE(player.on_ground);
  for (int code = 0; code < KEY_SLOTS; ++code) ASSERT_EQ(player.keys[code], 0) << code;
  EXPECT_EQ(player.selected, 3);

  // Back in the game window: a plain character event holds nothing, but the
  // library reports the first press of a key let go elsewhere as a repeat.
  handle_key_repeat(key_event(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_RIGHT), player);
  steps(player, 10);
  EXPECT_EQ(player.x, x_released);
  ALLEGRO_EVENT repeat = key_event(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_RIGHT);
  repeat.keyboard.repeat = true;
  handle_key_repeat(repeat, player);
  steps(player, 10);
  EXPECT_GT(player.x, x_released) << "keys pressed after focus returns move the figure";
  handle_key(key_event(ALLEGRO_EVENT_KEY_UP, ALLEGRO_KEY_RIGHT), player);
  EXPECT_EQ(player.keys[ALLEGRO_KEY_RIGHT], 0);
}
