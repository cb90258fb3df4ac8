// What a click does: dig, place, save or load. The rules here call no Allegro;
// the cells change through the world's own writers, which take its guard.
#include "simulation/mouse.h"

#include "simulation/save_file.h"

namespace {

constexpr double REACH_PX = 50.0;
constexpr int SKY_LAST_ROW = 120;  // digging at or above it leaves Air, below it Underground
constexpr int LOAD_LEFT_PX = 40;   // Load reaches from W - 39 to the right edge
constexpr int SAVE_LEFT_PX = 100;  // Save from W - 99 up to Load
constexpr int BUTTON_TOP_PX = 25;  // both from H - 24 to the bottom edge

bool inside_grid(int64_t column, int64_t row) {
  return column >= 0 && column < WORLD_COLS && row >= 0 && row < WORLD_ROWS;
}

// True for an open cell inside the grid; the column-major storage's wrap from
// row 479 to the next column's row 0 is no neighbour.
bool open_cell(const World& world, int64_t column, int64_t row) {
  if (!inside_grid(column, row)) return false;
  return world.cells[cell_index(static_cast<int>(column), static_cast<int>(row))].passable != 0;
}

// The inventory count of a collectable kind, or null for kinds that have none.
int32_t* count_of_type(Player& player, int32_t type) {
  switch (type) {
    case BLOCK_DIRT: return &player.dirt;
    case BLOCK_GRASS: return &player.grass;
    case BLOCK_STONE: return &player.stone;
    case BLOCK_GOLD: return &player.gold;
    default: return nullptr;
  }
}

// One axis of the click mapping: clamped at the start, clamped at the end, or following.
int64_t pick_axis(float p, int32_t screen, int m, int world_cells) {
  const int32_t half = screen / 2;
  if (p - static_cast<double>(half) < 0) return m / 10;
  if (p > static_cast<double>(world_cells) * BLOCK_SIZE - half) {
    return static_cast<int64_t>(m / 10) + world_cells - screen / 10;
  }
  return saturate_to_int((p - static_cast<double>(half)) / 10.0 + static_cast<double>(m / 10));
}

}  // namespace

CellPick pick_cell(const Player& player, int mx, int my) {
  return {pick_axis(player.x, player.screen_w, mx, WORLD_COLS),
          pick_axis(player.y, player.screen_h, my, WORLD_ROWS)};
}

HudButton hud_button_at(const Player& player, int mx, int my) {
  // 64-bit, so a screen size from a save file cannot overflow the edges.
  const int64_t w = player.screen_w;
  const int64_t h = player.screen_h;
  if (!(my > h - BUTTON_TOP_PX)) return HUD_BUTTON_NONE;
  if (mx > w - LOAD_LEFT_PX) return HUD_BUTTON_LOAD;
  if (mx > w - SAVE_LEFT_PX) return HUD_BUTTON_SAVE;
  return HUD_BUTTON_NONE;
}

bool in_reach(const World& world, const Player& player, int64_t column, int64_t row) {
  if (!inside_grid(column, row)) return false;
  const float cx = static_cast<float>(column * BLOCK_SIZE);
  const float cy = static_cast<float>(row * BLOCK_SIZE);
  // A square measured corner to corner, strict on every side.
  if (!(player.x - REACH_PX < cx && cx < player.x + REACH_PX)) return false;
  if (!(player.y - REACH_PX < cy && cy < player.y + REACH_PX)) return false;
  return open_cell(world, column, row + 1) || open_cell(world, column, row - 1) ||
         open_cell(world, column - 1, row) || open_cell(world, column + 1, row);
}

// Button 1: a solid, diggable cell in reach goes into the inventory.
static void dig_block(World& world, const BlockTypes& block_types, Player& player, CellPick at) {
  if (!inside_grid(at.column, at.row)) return;
  const int column = static_cast<int>(at.column);
  const int row = static_cast<int>(at.row);
  const Block cell = world.cells[cell_index(column, row)];
  if (cell.passable || cell.type == BLOCK_NULL || !in_reach(world, player, column, row)) return;
  // Air or Underground stored solid digs like any block but has no count; a
  // full count stays full rather than wrapping to a debt.
  int32_t* count = count_of_type(player, cell.type);
  if (count != nullptr && *count < INT32_MAX) ++*count;
  const BlockType left_behind = row > SKY_LAST_ROW ? BLOCK_UNDERGROUND : BLOCK_AIR;
  put_cell(world, column, row, block_types[left_behind]);
}

// Other buttons: an open cell in reach takes the selected kind while any is held.
static void place_block(World& world, const BlockTypes& block_types, Player& player, CellPick at) {
  if (!inside_grid(at.column, at.row)) return;
  const int column = static_cast<int>(at.column);
  const int row = static_cast<int>(at.row);
  const Block cell = world.cells[cell_index(column, row)];
  if (!cell.passable || cell.type == BLOCK_NULL || !in_reach(world, player, column, row)) return;
  // Only 1..4 name a kind; a count from a file below 1 is no supply.
  const bool kind = player.selected >= 1 && player.selected <= 4;
  int32_t* count = kind ? count_of_type(player, player.selected + 1) : nullptr;
  if (count != nullptr && *count > 0) {
    put_cell(world, column, row, block_types[player.selected + 1]);
    --*count;
  } else if (cell.x != column * BLOCK_SIZE || cell.y != row * BLOCK_SIZE) {
    // Nothing placed, but the cell's position is put right as a placement would.
    stamp_cell_position(world, column, row);
  }
}

void handle_mouse_down(ALLEGRO_EVENT event, World& world, const BlockTypes& block_types,
                       Player& player, SaveWriter& saves) {
  const int mx = event.mouse.x;
  const int my = event.mouse.y;
  const CellPick at = pick_cell(player, mx, my);
  if (event.mouse.button != 1) {
    place_block(world, block_types, player, at);
    return;
  }
  // The dig comes first, so a click on Save whose cell is diggable saves the dug cell.
  dig_block(world, block_types, player, at);
  switch (hud_button_at(player, mx, my)) {
    case HUD_BUTTON_LOAD:
      wait_for_saves(saves);
      load_world(world, player, block_types);
      break;
    case HUD_BUTTON_SAVE: queue_save(saves, world, player); break;
    case HUD_BUTTON_NONE: break;
  }
}
