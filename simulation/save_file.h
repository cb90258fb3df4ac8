// The save file "BrimdellSave.wld": the player and every cell, field by field
// at fixed little-endian offsets. It lives beside the Player record it stores.
// Encoding and decoding take bytes and streams only; the file itself is
// touched by save_world and load_world alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "simulation/player.h"
#include "world/block.h"
#include "world/world.h"

constexpr size_t SAVE_HEADER_BYTES = 280;
constexpr size_t SAVE_CELL_BYTES = 28;
constexpr size_t SAVE_FILE_BYTES = SAVE_HEADER_BYTES + SAVE_CELL_BYTES * WORLD_CELLS;  // 9,677,080
constexpr const char* SAVE_FILE_NAME = "BrimdellSave.wld";

// Why a stream could not be loaded; SAVE_GOOD means everything was decoded.
enum SaveFault : int32_t {
  SAVE_GOOD = 0,
  SAVE_TOO_SHORT,     // the stream ended before 9,677,080 bytes
  SAVE_UNREADABLE,    // the stream reported a read error
  SAVE_BAD_POSITION,  // the player's x or y is not a finite number
  SAVE_BAD_TYPE,      // a cell's type is outside 0..6, so it has no image
};

// What read_save found: the fault, and for SAVE_BAD_TYPE the cell and its type.
struct SaveRead {
  SaveFault fault;
  int32_t cell;  // storage index of the first bad cell, else -1
  int32_t type;  // that cell's stored type
};

// Writes the player as the 280-byte header: the image word and the filler are
// zero. Pure; any thread.
void encode_player(const Player& player, uint8_t* bytes);

// Fills every field of `player` from a 280-byte header except image and
// load_failed, which it leaves alone. Pure; any thread.
void decode_player(const uint8_t* bytes, Player& player);

// Writes one cell as its 28-byte record: the name bytes as held, the image
// word and the filler zero. Pure; any thread.
void encode_cell(const Block& cell, uint8_t* bytes);

// Fills `cell` from a 28-byte record and binds the image of its type from
// `block_types`. False (cell untouched) when the type is outside 0..6. Pure.
bool decode_cell(const uint8_t* bytes, const BlockTypes& block_types, Block& cell);

// Cells written between two calls of a SavePace's `rest` (about 115 KB).
constexpr size_t SAVE_SLICE_CELLS = 4096;

// A hook a background writer gives write_save to pace itself: `rest` is called
// with `context` after every SAVE_SLICE_CELLS cells, on the writing thread,
// and may sleep. Null (the default) writes without a pause.
struct SavePace {
  void (*rest)(void* context) = nullptr;
  void* context = nullptr;
};

// Writes the header and every cell to `out`, one stream write per record, then
// flushes, calling `pace` between slices. False when any write or the flush
// fails, or `cells` is not a whole world. Any thread owning `out`.
bool write_save(FILE* out, const std::vector<Block>& cells, const Player& player,
                SavePace pace = {});

// Reads a save from `in` into `player` (all but image; load_failed 0) and `cells`
// (images bound), one stream read per record, nothing past the save's size. On a
// fault both hold partial results to be thrown away. Any thread owning `in`.
SaveRead read_save(FILE* in, const BlockTypes& block_types, Player& player,
                   std::vector<Block>& cells);

// Replaces the file at `path` (or, when it is a link, the file the link names)
// with a complete save: written to a private temporary file, flushed to the
// disk, put in the file's place and the folder flushed where the system lets
// a program flush one. Another copy of the game saving at the
// same moment makes its own temporary file, so the file ends up as one whole
// save or the other. A file without write permission is the player's to keep
// and is refused. Returns 0, or the errno of the first step that failed; then
// `replaced` (when given) says whether the new save is the file all the same
// (only the folder's flush failed) or the file is as it was. `pace` as for
// write_save. Any thread.
int write_save_file(const char* path, const std::vector<Block>& cells, const Player& player,
                    bool* replaced = nullptr, SavePace pace = {});

// Saves the cells and the player to SAVE_FILE_NAME and prints "Saved the
// world!", or one line saying what went wrong and which save is on the disk.
// `pace` as for write_save. Any thread; the save writer's thread during play.
void save_cells(const std::vector<Block>& cells, const Player& player, SavePace pace = {});

// Saves the world and the player there and then, as save_cells. Main thread.
void save_world(const World& world, const Player& player);

// Decodes the file at `path` as a load would, keeping nothing: true when a
// load would take it, else false after printing the line a load prints
// about it. For a file the player offers as the save; it is read as it is,
// whatever system keeps saves. Any thread.
bool check_save_file(const char* path);

// Loads the save file into the world and the player (all but image), checked
// whole first. Only a regular file is read: a pipe, a device or a folder at the
// name is never waited on. A missing, refused or damaged file prints one line,
// sets load_failed 1 and changes nothing else. A good one swaps the cells in
// under world.guard and bumps version. Main thread.
void load_world(World& world, Player& player, const BlockTypes& block_types);
