// Digging, placing and the HUD's Save and Load buttons: what a mouse click does in the game.
#pragma once

#include <allegro5/allegro.h>

#include "simulation/player.h"
#include "world/block.h"
#include "world/world.h"

// Digs (button 1), places (other buttons) or runs Save/Load for one
// MOUSE_BUTTON_DOWN event. May change the World and the Player. Main thread only.
void handle_mouse_down(ALLEGRO_EVENT event, World& world, const BlockTypes& block_types,
                       Player& player);
