// The start menu's buttons, their click areas and what a choice does to the
// player and to the game window. Pure rules: no Allegro calls here (Allegro's
// event and monitor records are read as plain data).
#pragma once

#include <allegro5/allegro.h>

#include <array>
#include <cstdint>

#include "simulation/player.h"

constexpr int MENU_W = 640;  // the menu display, pixels
constexpr int MENU_H = 240;
constexpr int MENU_BUTTON_W = 80;  // menu_button_image, pixels
constexpr int MENU_BUTTON_H = 40;
constexpr int MENU_LABEL_DROP_PX = 13;  // a label's line starts this far below its button's top

enum MenuButton : int {
  MENU_SIZE_1280,
  MENU_SIZE_1440,
  MENU_SIZE_1680,
  MENU_FULLSCREEN,
  MENU_NEW_WORLD,
  MENU_LOAD_WORLD,
  MENU_BUTTON_COUNT,
  MENU_NO_BUTTON = MENU_BUTTON_COUNT,  // a border or beside the buttons
};

// One button as drawn and as clicked, in menu-display pixels.
struct MenuButtonPlace {
  const char* label;
  int x, y;         // top-left corner of the button's image
  int click_right;  // the click area's right bound; Load World's stops 10 short of its image
};

// The six buttons in drawing order: the size row, then the world row.
inline constexpr std::array<MenuButtonPlace, MENU_BUTTON_COUNT> MENU_BUTTONS = {{
    {"1280x768", 50, 50, 130},
    {"1440x900", 200, 50, 280},
    {"1680x1050", 350, 50, 430},
    {"Fullscreen", 500, 50, 580},
    {"New World", 215, 160, 295},
    {"Load World", 340, 160, 410},
}};

// The button whose click area strictly contains (x, y) in menu pixels, or
// MENU_NO_BUTTON on any border or beside the buttons. Any thread.
MenuButton menu_button_at(int x, int y);

enum MenuOutcome { MENU_STAYS, MENU_LEAVES, MENU_CLOSED };

// Applies one menu event: a press of any mouse button on a size button sets the
// screen size (and clears `fullscreen`), on Fullscreen sets `fullscreen`, on
// New World or Load World (which sets load_requested) leaves; closing the
// window is MENU_CLOSED; anything else stays. Main thread, in the menu.
MenuOutcome apply_menu_event(ALLEGRO_EVENT event, Player& player, bool& fullscreen);

// The game window the menu's choice asks for, in screen pixels.
struct GameScreen {
  int32_t w, h;
  bool frameless;
};

// The chosen fixed size in a framed window, or with `fullscreen` a frameless
// window exactly monitor 0's size. The monitor's x2 and y2 are one past its
// last pixel (Allegro 5.2). When the monitor is unknown or empty, the game's
// own default window, 1440 x 900 with a frame. Any thread.
GameScreen choose_game_screen(const Player& player, bool fullscreen, bool monitor_known,
                              const ALLEGRO_MONITOR_INFO& monitor);
