// The player and enemy records, the player's start-up defaults and the
// keyboard handler. No drawing here.
#pragma once

#include <allegro5/allegro.h>

#include <atomic>
#include <cstdint>
#include <mutex>

constexpr int KEY_SLOTS = 227;  // one held-state byte per Allegro key code 0..226
constexpr int ENEMY_COUNT = 25;

// The one player. Only the main thread writes it; other threads read the copy
// published in a PlayerShare.
struct Player {
  float x;       // world-pixel x of the figure's left edge (10 wide)
  float y;       // world-pixel y of the figure's top edge (20 high)
  int32_t dirt;  // inventory counts
  int32_t grass;
  int32_t stone;
  int32_t gold;
  ALLEGRO_BITMAP* image;    // 10 x 20 teal figure, made at start-up, kept across loads
  uint8_t on_ground;        // nonzero: stood on something at the end of the last step
  int32_t selected;         // kind a non-left click places: 1 Dirt .. 4 Gold
  uint8_t keys[KEY_SLOTS];  // held keys; the handler writes the four arrow slots only
  int32_t screen_w;         // game screen size used by all layout, never asked of the display
  int32_t screen_h;
  uint8_t load_requested;  // the start menu chose Load World
  int32_t load_failed;     // 1 when the last load could not use the save file
};

// The Player as the worker threads see it: the main thread publishes a whole
// copy after every event that may change it; readers take one copy per frame
// or step.
struct PlayerShare {
  std::mutex guard;  // guards `copy`; held only for the copy itself
  Player copy;       // written by the main thread, read by the render and enemy threads
};

// One enemy. Each is written only by its own thread; the render thread reads
// screen_x, screen_y and image under `guard`.
struct Enemy {
  float x;            // own thread only
  float y;            // own thread only
  float screen_x;     // own thread writes under `guard`; renderer reads under `guard`
  float screen_y;     // as screen_x
  uint32_t jump_end;  // own thread only
  const std::atomic<uint32_t>* tick;  // the main routine's tick_count, set before the thread starts
  uint8_t on_ground;                  // own thread only
  ALLEGRO_BITMAP* image;  // own thread sets it once under `guard`; then the renderer owns it
  std::mutex guard;       // see above
};

// Sets the start-up values: x 30.0, y 1000.0, counts 0, on_ground 0,
// selected 1, screen 1440 x 900; every other field but image is zeroed.
void set_player_defaults(Player& player);

// Applies one KEY_DOWN or KEY_UP event: arrows and WASD share the four arrow
// slots, 1-4 choose the kind to place on key-down. Main thread only.
void handle_key(ALLEGRO_EVENT event, Player& player);

// Takes a KEY_CHAR that repeats a key as a key-down of that key: a key let go
// in another window stays held inside the library, which then reports the
// next press in the game window only as a repeat. Other events change
// nothing. Main thread only.
void handle_key_repeat(ALLEGRO_EVENT event, Player& player);

// Lets go of every held key, as when the game window loses the keyboard and
// the key-ups go elsewhere: the figure stops walking and starts no new jump.
// The selection stays. Main thread only.
void release_held_keys(Player& player);

// Publishes a copy of the player for the worker threads. Main thread only.
void publish_player(PlayerShare& share, const Player& player);

// Takes one consistent copy of the published player. Any thread.
Player read_player(PlayerShare& share);
