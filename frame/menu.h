// The start menu: the game screen's size and New World or Load World, on the
// 640 x 240 menu display. Main thread, during start-up only.
#pragma once

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>

#include "simulation/player.h"

// Draws the whole menu screen to the calling thread's target (black
// background, two white titles, six grey buttons, their black labels) and
// flips the current display, if there is one. Main thread.
void draw_menu(ALLEGRO_BITMAP* menu_button_image, ALLEGRO_FONT* font);

// Runs the menu on the 640 x 240 display until the user chooses a world, then
// destroys that display and returns the game display of the chosen size,
// current on the calling thread and registered with the queue. Sets
// screen_w, screen_h and load_requested. Closing the menu window prints
// "Quitting." and ends the process with status 1, as does a game display that
// cannot be made ("Failed to create display!"). Main thread, start-up.
ALLEGRO_DISPLAY* run_menu(Player& player, ALLEGRO_FONT* font, ALLEGRO_DISPLAY* display,
                          ALLEGRO_EVENT_QUEUE* queue);
