// The Linux game's own save encoder and decoder, for the browser tests: they
// hand the page a save the Linux game wrote and read the page's downloads
// back the way the Linux game would.
//
//   web_save_tool write FILE
//     writes a small known world: flat ground (Grass on row 121, Dirt below,
//     the undiggable row 479), Gold in columns 5..7 of row 121, high in the
//     sky (where no enemy reaches) a Stone at column 10, row 90 and a Gold at
//     column 30, row 95, the player standing at (30, 1190) with
//     9 Gold, the Gold kind selected, on a 1280 x 800 screen.
//   web_save_tool read FILE [COLUMN ROW]...
//     decodes FILE as the game loads it and prints one JSON line: the fault
//     (0 when the game would take it), the player's fields and the type of
//     each cell asked for.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "simulation/player.h"
#include "simulation/save_file.h"
#include "world/block.h"
#include "world/world.h"

namespace {

void stamp(std::vector<Block>& cells, const BlockTypes& types, int column, int row, BlockType type) {
  Block& cell = cells[static_cast<size_t>(cell_index(column, row))];
  cell = types[type];
  cell.x = static_cast<float>(column * BLOCK_SIZE);
  cell.y = static_cast<float>(row * BLOCK_SIZE);
}

int write_fixture(const char* path, const BlockTypes& types) {
  std::vector<Block> cells(WORLD_CELLS);
  for (int column = 0; column < WORLD_COLS; ++column) {
    for (int row = 0; row < WORLD_ROWS; ++row) {
      BlockType type = BLOCK_DIRT;
      if (row <= 120) type = BLOCK_AIR;
      if (row == 121) type = BLOCK_GRASS;
      if (row == WORLD_ROWS - 1) type = BLOCK_NULL;
      stamp(cells, types, column, row, type);
    }
  }
  for (int column = 5; column <= 7; ++column) stamp(cells, types, column, 121, BLOCK_GOLD);
  stamp(cells, types, 10, 90, BLOCK_STONE);
  stamp(cells, types, 30, 95, BLOCK_GOLD);

  Player player{};
  player.x = 30.0f;
  player.y = 1190.0f;
  player.gold = 9;
  player.on_ground = 1;
  player.selected = 4;
  player.screen_w = 1280;
  player.screen_h = 800;
  FILE* out = std::fopen(path, "wb");
  if (!out) {
    std::perror(path);
    return 1;
  }
  const bool written = write_save(out, cells, player);
  if (std::fclose(out) != 0 || !written) {
    std::fprintf(stderr, "%s: the save could not be written\n", path);
    return 1;
  }
  return 0;
}

int read_summary(const char* path, const BlockTypes& types, int count, char** places) {
  FILE* in = std::fopen(path, "rb");
  if (!in) {
    std::perror(path);
    return 1;
  }
  Player player{};
  std::vector<Block> cells(WORLD_CELLS);
  const SaveRead read = read_save(in, types, player, cells);
  // The game also refuses a file longer than a save.
  const bool trailing = read.fault == SAVE_GOOD && std::fgetc(in) != EOF;
  std::fclose(in);
  std::printf("{\"fault\":%d,\"trailing\":%s", static_cast<int>(read.fault),
              trailing ? "true" : "false");
  if (read.fault == SAVE_GOOD) {
    std::printf(
        ",\"x\":%.1f,\"y\":%.1f,\"dirt\":%d,\"grass\":%d,\"stone\":%d,\"gold\":%d,"
        "\"selected\":%d,\"screen_w\":%d,\"screen_h\":%d,\"cells\":[",
        static_cast<double>(player.x), static_cast<double>(player.y), player.dirt, player.grass,
        player.stone, player.gold, player.selected, player.screen_w, player.screen_h);
    for (int i = 0; i + 1 < count; i += 2) {
      const int column = std::atoi(places[i]), row = std::atoi(places[i + 1]);
      const int type = in_grid(column, row) ? cells[static_cast<size_t>(cell_index(column, row))].type : -1;
      std::printf("%s[%d,%d,%d]", i ? "," : "", column, row, type);
    }
    std::printf("]");
  }
  std::printf("}\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  BlockTypes types;
  describe_block_types(types);
  if (argc == 3 && std::strcmp(argv[1], "write") == 0) return write_fixture(argv[2], types);
  if (argc >= 3 && std::strcmp(argv[1], "read") == 0)
    return read_summary(argv[2], types, argc - 3, argv + 3);
  std::fprintf(stderr, "usage: web_save_tool write FILE | read FILE [COLUMN ROW]...\n");
  return 2;
}
