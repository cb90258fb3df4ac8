// Mouse handling. (Filled in with the digging work.)
#include "simulation/mouse.h"

void handle_mouse_down(ALLEGRO_EVENT, World&, const BlockTypes&, Player&) {}
