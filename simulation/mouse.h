// Digging, placing and the HUD's Save and Load buttons: what a mouse click
// does in the game. The click mapping, the button areas and the reach are
// pure rules; cells change only through put_cell and stamp_cell_position.
#pragma once

#include <allegro5/allegro.h>

#include <cstdint>

#include "simulation/player.h"
#include "simulation/save_writer.h"
#include "world/block.h"
#include "world/world.h"

// A cell named by a click; it may lie outside the grid.
struct CellPick {
  int64_t column;
  int64_t row;
};

// The HUD button a click falls on.
enum HudButton { HUD_BUTTON_NONE, HUD_BUTTON_SAVE, HUD_BUTTON_LOAD };

// The cell a click at screen pixel (mx, my) acts on, by the click's own
// mapping (strict clamps at the world's edges, not the camera's) from the
// player's position and screen size. Pure; main thread.
CellPick pick_cell(const Player& player, int mx, int my);

// The HUD button whose area holds screen pixel (mx, my) on the player's
// screen size: Load at the bottom-right corner, Save left of it. Pure.
HudButton hud_button_at(const Player& player, int mx, int my);

// True when the cell's top-left corner lies less than 50 world pixels from
// the player's along each axis and a neighbour below, above, left or right
// of it is open. Cells and neighbours outside the grid are never open or in
// reach. Reads the world; main thread (or any thread holding world.guard).
bool in_reach(const World& world, const Player& player, int64_t column, int64_t row);

// Digs (button 1), places (other buttons) or runs Save/Load for one
// MOUSE_BUTTON_DOWN event. Save hands a copy of this moment to `saves`; Load
// first waits for the saves being written, so it reads the newest. May change
// the World and the Player. Main thread only.
void handle_mouse_down(ALLEGRO_EVENT event, World& world, const BlockTypes& block_types,
                       Player& player, SaveWriter& saves);
