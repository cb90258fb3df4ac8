// Player defaults, keyboard handling and publishing the player to workers.
#include "simulation/player.h"

#include <algorithm>
#include <iterator>

void set_player_defaults(Player& player) {
  ALLEGRO_BITMAP* image = player.image;
  player = Player{};
  player.image = image;
  player.x = 30.0f;
  player.y = 1000.0f;
  player.selected = 1;
  player.screen_w = 1440;
  player.screen_h = 900;
}

// The slot a movement key writes, or -1 for keys that hold no state.
static int key_slot(int keycode) {
  switch (keycode) {
    case ALLEGRO_KEY_UP:
    case ALLEGRO_KEY_W: return ALLEGRO_KEY_UP;
    case ALLEGRO_KEY_DOWN:
    case ALLEGRO_KEY_S: return ALLEGRO_KEY_DOWN;
    case ALLEGRO_KEY_LEFT:
    case ALLEGRO_KEY_A: return ALLEGRO_KEY_LEFT;
    case ALLEGRO_KEY_RIGHT:
    case ALLEGRO_KEY_D: return ALLEGRO_KEY_RIGHT;
    default: return -1;
  }
}

void handle_key(ALLEGRO_EVENT event, Player& player) {
  if (event.type != ALLEGRO_EVENT_KEY_DOWN && event.type != ALLEGRO_EVENT_KEY_UP) return;
  const bool down = event.type == ALLEGRO_EVENT_KEY_DOWN;
  const int keycode = event.keyboard.keycode;
  const int slot = key_slot(keycode);
  if (slot >= 0) player.keys[slot] = down ? 1 : 0;
  if (down && keycode >= ALLEGRO_KEY_1 && keycode <= ALLEGRO_KEY_4) {
    player.selected = keycode - ALLEGRO_KEY_1 + 1;
  }
}

void handle_key_repeat(ALLEGRO_EVENT event, Player& player) {
  if (event.type != ALLEGRO_EVENT_KEY_CHAR || !event.keyboard.repeat) return;
  // The repeats of a key held all along find its slot set already; the window
  // system repeats only the last key pressed, so a shared slot cleared by the
  // other key's key-up stays clear.
  event.type = ALLEGRO_EVENT_KEY_DOWN;
  handle_key(event, player);
}

void release_held_keys(Player& player) {
  std::fill(std::begin(player.keys), std::end(player.keys), 0);
}

void publish_player(PlayerShare& share, const Player& player) {
  std::lock_guard lock(share.guard);
  share.copy = player;
}

Player read_player(PlayerShare& share) {
  std::lock_guard lock(share.guard);
  return share.copy;
}
