// The save file. Every number is written and read byte by byte in
// little-endian order, never as a dump of the records in memory, so the file
// means the same on any machine and the image handles never reach the disk.
#include "simulation/save_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>

#include "simulation/sys_file.h"

namespace {

// Byte offsets of the header's fields.
constexpr size_t AT_X = 0, AT_Y = 4, AT_DIRT = 8, AT_GRASS = 12, AT_STONE = 16, AT_GOLD = 20;
constexpr size_t AT_ON_GROUND = 28, AT_SELECTED = 32, AT_KEYS = 36;
constexpr size_t AT_SCREEN_W = 264, AT_SCREEN_H = 268, AT_LOAD_REQUESTED = 272;
constexpr size_t AT_LOAD_FAILED = 276;

// Byte offsets of a cell record's fields.
constexpr size_t AT_NAME = 0, AT_TYPE = 8, AT_PASSABLE = 16, AT_CELL_X = 20, AT_CELL_Y = 24;

void put_u32(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
  at[2] = static_cast<uint8_t>(v >> 16);
  at[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t get_u32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

void put_i32(uint8_t* at, int32_t v) { put_u32(at, static_cast<uint32_t>(v)); }
int32_t get_i32(const uint8_t* at) { return static_cast<int32_t>(get_u32(at)); }

// Floats travel as their IEEE bit patterns, so NaNs and infinities survive as stored.
void put_f32(uint8_t* at, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  put_u32(at, bits);
}

float get_f32(const uint8_t* at) {
  const uint32_t bits = get_u32(at);
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// The fault a stream that stopped early reports.
SaveRead stream_fault(FILE* in) { return {ferror(in) ? SAVE_UNREADABLE : SAVE_TOO_SHORT, -1, 0}; }

// The one line a load that could not use the file prints.
void print_load_fault(const SaveRead& read) {
  switch (read.fault) {
    case SAVE_TOO_SHORT: printf("The save is damaged (it ends early); nothing was loaded\n"); break;
    case SAVE_UNREADABLE: printf("The save could not be read; nothing was loaded\n"); break;
    case SAVE_BAD_POSITION:
      printf("The save is damaged (the player's position is not a number); nothing was loaded\n");
      break;
    case SAVE_BAD_TYPE:
      printf("The save is damaged (cell %d has unknown block type %d); nothing was loaded\n",
             read.cell, read.type);
      break;
    case SAVE_GOOD: break;
  }
}

// What a load calls a thing at the save's name that is no file.
const char* name_of(FileKind kind) {
  switch (kind) {
    case FILE_FOLDER: return "a folder";
    case FILE_PIPE: return "a pipe";
    case FILE_DEVICE: return "a device";
    case FILE_SOCKET: return "a socket";
    case FILE_REGULAR:
    case FILE_OTHER: break;
  }
  return "something else";
}

// The one line a load that could not open the file prints.
void print_open_fault(int error, FileKind kind) {
  if (kind != FILE_REGULAR)
    printf("The save is %s, not a file; nothing was loaded\n", name_of(kind));
  else if (error == ENOENT)
    printf("No save found\n");
  else
    printf("The save could not be opened (%s); nothing was loaded\n", strerror(error));
}

}  // namespace

void encode_player(const Player& player, uint8_t* bytes) {
  std::memset(bytes, 0, SAVE_HEADER_BYTES);
  put_f32(bytes + AT_X, player.x);
  put_f32(bytes + AT_Y, player.y);
  put_i32(bytes + AT_DIRT, player.dirt);
  put_i32(bytes + AT_GRASS, player.grass);
  put_i32(bytes + AT_STONE, player.stone);
  put_i32(bytes + AT_GOLD, player.gold);
  bytes[AT_ON_GROUND] = player.on_ground;
  put_i32(bytes + AT_SELECTED, player.selected);
  std::memcpy(bytes + AT_KEYS, player.keys, KEY_SLOTS);
  put_i32(bytes + AT_SCREEN_W, player.screen_w);
  put_i32(bytes + AT_SCREEN_H, player.screen_h);
  bytes[AT_LOAD_REQUESTED] = player.load_requested;
  put_i32(bytes + AT_LOAD_FAILED, player.load_failed);
}

void decode_player(const uint8_t* bytes, Player& player) {
  player.x = get_f32(bytes + AT_X);
  player.y = get_f32(bytes + AT_Y);
  player.dirt = get_i32(bytes + AT_DIRT);
  player.grass = get_i32(bytes + AT_GRASS);
  player.stone = get_i32(bytes + AT_STONE);
  player.gold = get_i32(bytes + AT_GOLD);
  player.on_ground = bytes[AT_ON_GROUND];
  player.selected = get_i32(bytes + AT_SELECTED);
  std::memcpy(player.keys, bytes + AT_KEYS, KEY_SLOTS);
  player.screen_w = get_i32(bytes + AT_SCREEN_W);
  player.screen_h = get_i32(bytes + AT_SCREEN_H);
  player.load_requested = bytes[AT_LOAD_REQUESTED];
}

void encode_cell(const Block& cell, uint8_t* bytes) {
  std::memset(bytes, 0, SAVE_CELL_BYTES);
  std::memcpy(bytes + AT_NAME, cell.name, sizeof cell.name);
  put_i32(bytes + AT_TYPE, cell.type);
  bytes[AT_PASSABLE] = cell.passable;
  put_f32(bytes + AT_CELL_X, cell.x);
  put_f32(bytes + AT_CELL_Y, cell.y);
}

bool decode_cell(const uint8_t* bytes, const BlockTypes& block_types, Block& cell) {
  const int32_t type = get_i32(bytes + AT_TYPE);
  // A type with no prototype has no image to bind; the whole file is refused.
  if (!valid_block_type(type)) return false;
  std::memcpy(cell.name, bytes + AT_NAME, sizeof cell.name);
  cell.type = type;
  cell.image = block_types[type].image;
  // Taken as stored: a file may hold Stone that lets figures through.
  cell.passable = bytes[AT_PASSABLE];
  cell.x = get_f32(bytes + AT_CELL_X);
  cell.y = get_f32(bytes + AT_CELL_Y);
  return true;
}

bool write_save(FILE* out, const std::vector<Block>& cells, const Player& player, SavePace pace) {
  // A world that is not whole would make a file every load refuses.
  if (cells.size() != static_cast<size_t>(WORLD_CELLS)) return false;
  uint8_t header[SAVE_HEADER_BYTES];
  encode_player(player, header);
  if (fwrite(header, sizeof header, 1, out) != 1) return false;
  // The stream belongs to this call alone, so the records skip its lock.
  uint8_t record[SAVE_CELL_BYTES];
  for (size_t from = 0; from < cells.size(); from += SAVE_SLICE_CELLS) {
    if (from > 0 && pace.rest) pace.rest(pace.context);
    const size_t to = std::min(cells.size(), from + SAVE_SLICE_CELLS);
    for (size_t i = from; i < to; ++i) {
      encode_cell(cells[i], record);
      if (!write_owned_stream(out, record, sizeof record)) return false;
    }
  }
  return fflush(out) == 0;
}

SaveRead read_save(FILE* in, const BlockTypes& block_types, Player& player,
                   std::vector<Block>& cells) {
  uint8_t header[SAVE_HEADER_BYTES];
  if (fread(header, sizeof header, 1, in) != 1) return stream_fault(in);
  decode_player(header, player);
  player.load_failed = 0;
  // The camera, the steps and the click mapping all start from x and y; a NaN
  // or an infinity there has no place in the world at all.
  if (!std::isfinite(player.x) || !std::isfinite(player.y)) return {SAVE_BAD_POSITION, -1, 0};
  // Cells are appended as they are decoded: filling 13 MB with zeros first
  // would cost a good share of the load.
  cells.clear();
  cells.reserve(WORLD_CELLS);
  uint8_t record[SAVE_CELL_BYTES];
  Block cell{};
  for (int32_t i = 0; i < WORLD_CELLS; ++i) {
    if (!read_owned_stream(in, record, sizeof record)) return stream_fault(in);
    if (!decode_cell(record, block_types, cell))
      return {SAVE_BAD_TYPE, i, get_i32(record + AT_TYPE)};
    cells.push_back(cell);
  }
  return {SAVE_GOOD, -1, 0};
}

int write_save_file(const char* path, const std::vector<Block>& cells, const Player& player,
                    bool* replaced, SavePace pace) {
  bool placed = false;
  if (replaced) *replaced = false;
  FileReplacement file;
  int error = begin_replacement(path, file);
  if (error != 0) return error;
  errno = 0;
  FILE* out = open_replacement_stream(file);
  if (!out) error = current_error();
  if (out && !write_save(out, cells, player, pace)) error = current_error();
  if (out && fclose(out) != 0 && error == 0) error = current_error();
  if (error != 0) {
    abandon_replacement(file);
    return error;
  }
  error = finish_replacement(file, placed);
  if (replaced) *replaced = placed;
  return error;
}

void save_cells(const std::vector<Block>& cells, const Player& player, SavePace pace) {
  bool replaced = false;
  const int error = write_save_file(SAVE_FILE_NAME, cells, player, &replaced, pace);
  if (error == 0) {
    printf("Saved the world!\n");
  } else if (replaced) {
    // The new save is the file now; only the folder's record of the swap may
    // not have reached the disk, so a power cut could still bring the old one back.
    printf("Saved the world, but its folder could not be flushed to the disk (%s)\n",
           strerror(error));
  } else {
    printf("Could not save the world (%s); the previous save is kept\n", strerror(error));
  }
}

void save_world(const World& world, const Player& player) { save_cells(world.cells, player); }

bool check_save_file(const char* path) {
  errno = 0;
  FILE* in = fopen(path, "rb");
  if (!in) {
    print_open_fault(current_error(), FILE_REGULAR);
    return false;
  }
  // The images are never drawn: prototypes without them are enough.
  const BlockTypes block_types{};
  Player player{};
  std::vector<Block> cells;
  const SaveRead read = read_save(in, block_types, player, cells);
  fclose(in);
  print_load_fault(read);
  return read.fault == SAVE_GOOD;
}

void load_world(World& world, Player& player, const BlockTypes& block_types) {
  FILE* in = nullptr;
  FileKind kind = FILE_REGULAR;
  const int error = open_reading_stream(SAVE_FILE_NAME, in, kind);
  if (error != 0) {
    print_open_fault(error, kind);
    player.load_failed = 1;
    return;
  }
  Player loaded = player;  // keeps the figure's image
  std::vector<Block> cells;
  const SaveRead read = read_save(in, block_types, loaded, cells);
  fclose(in);
  if (read.fault != SAVE_GOOD) {
    print_load_fault(read);
    player.load_failed = 1;
    return;
  }
  {
    std::unique_lock lock(world.guard);
    world.cells.swap(cells);
    note_world_replaced(world);
  }
  player = loaded;
  printf("Loaded the world!\n");
}
