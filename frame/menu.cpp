// The start menu. (Filled in with the menu work; until then the menu display is the game display.)
#include "frame/menu.h"

ALLEGRO_DISPLAY* run_menu(Player& player, ALLEGRO_FONT*, ALLEGRO_DISPLAY* display,
                          ALLEGRO_EVENT_QUEUE*) {
  player.screen_w = 640;
  player.screen_h = 240;
  return display;
}
