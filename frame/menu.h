// The start menu: the game screen's size and New World or Load World.
#pragma once

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>

#include "simulation/player.h"

// Runs the menu on the 640 x 240 display until the user chooses a world, then
// destroys that display and returns the game display of the chosen size,
// current on the calling thread and registered with the queue. Closing the
// menu window ends the process with status 1. Main thread, start-up.
ALLEGRO_DISPLAY* run_menu(Player& player, ALLEGRO_FONT* font, ALLEGRO_DISPLAY* display,
                          ALLEGRO_EVENT_QUEUE* queue);
