// Fuzzes the save loader's decoding. A good save is 9.6 MB, far past what a
// fuzzer mutates well, so the first input byte picks how the rest becomes a file:
//   bit 0 clear: the rest is the whole file (short files, cut headers);
//   bit 0 set:   bytes 1..3 are a little-endian offset into a good save and
//                the rest is written over the save from there;
//   bit 1:       (with bit 0) the file ends right after the written bytes;
//   bit 2:       (with bit 0) the rest is also appended after the save's end.
// Whatever the file, the loader must not crash, must refuse exactly the
// damaged files, and what it accepts must encode back to the bytes it read.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "simulation/save_file.h"

namespace {

// Stand-ins for the seven images; Underground shares NULL's, as in the game.
const BlockTypes& fuzz_block_types() {
  static char images[BLOCK_UNDERGROUND];
  static BlockTypes block_types = [] {
    BlockTypes made;
    describe_block_types(made);
    for (int id = 0; id < BLOCK_UNDERGROUND; ++id) {
      made[id].image = reinterpret_cast<ALLEGRO_BITMAP*>(&images[id]);
    }
    made[BLOCK_UNDERGROUND].image = made[BLOCK_NULL].image;
    return made;
  }();
  return block_types;
}

// A good save of every kind of cell, made once.
const std::vector<uint8_t>& good_save() {
  static std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> made(SAVE_FILE_BYTES);
    Player defaults{};
    set_player_defaults(defaults);
    encode_player(defaults, made.data());
    for (int i = 0; i < WORLD_CELLS; ++i) {
      Block cell = fuzz_block_types()[i % BLOCK_TYPE_COUNT];
      cell.x = static_cast<float>(i / WORLD_ROWS * BLOCK_SIZE);
      cell.y = static_cast<float>(i % WORLD_ROWS * BLOCK_SIZE);
      encode_cell(cell, made.data() + SAVE_HEADER_BYTES + i * SAVE_CELL_BYTES);
    }
    return made;
  }();
  return bytes;
}

// Builds the file the input stands for, as described at the top, into `file`
// (kept between runs so a 9.6 MB save is not reallocated every time).
void file_from_input(const uint8_t* data, size_t size, std::vector<uint8_t>& file) {
  if (size == 0 || !(data[0] & 1)) {
    file.assign(data + (size > 0), data + size);
    return;
  }
  file = good_save();
  if (size < 4) return;
  const size_t at = (data[1] | data[2] << 8 | static_cast<size_t>(data[3]) << 16) % SAVE_FILE_BYTES;
  const uint8_t* rest = data + 4;
  const size_t rest_size = size - 4;
  const size_t written = std::min(rest_size, SAVE_FILE_BYTES - at);
  std::memcpy(file.data() + at, rest, written);
  if (data[0] & 2) file.resize(at + written);
  if (data[0] & 4) file.insert(file.end(), rest, rest + rest_size);
}

void check(bool holds) {
  if (!holds) abort();
}

// The header bytes that carry nothing: the image word and the filler.
bool meaningless_header_byte(size_t i) {
  return (i >= 24 && i < 28) || (i >= 29 && i < 32) || i == 263 || (i >= 273 && i < 276);
}

// What the loader accepted re-encodes to the bytes it read, meaningless ones
// aside. Left out of the coverage map: its loops say nothing about the loader.
__attribute__((no_sanitize("coverage"))) void check_accepted(const std::vector<uint8_t>& file,
                                                             const Player& player,
                                                             const std::vector<Block>& cells) {
  check(file.size() >= SAVE_FILE_BYTES && cells.size() == static_cast<size_t>(WORLD_CELLS));
  check(std::isfinite(player.x) && std::isfinite(player.y) && player.load_failed == 0);
  uint8_t header[SAVE_HEADER_BYTES];
  encode_player(player, header);
  // load_failed is not taken from the file, so it is not compared either.
  for (size_t i = 0; i < 276; ++i) check(meaningless_header_byte(i) || header[i] == file[i]);
  uint8_t record[SAVE_CELL_BYTES], stored[SAVE_CELL_BYTES];
  for (int c = 0; c < WORLD_CELLS; ++c) {
    const Block& cell = cells[c];
    check(valid_block_type(cell.type) && cell.image == fuzz_block_types()[cell.type].image);
    encode_cell(cell, record);
    std::memcpy(stored, file.data() + SAVE_HEADER_BYTES + c * SAVE_CELL_BYTES, sizeof stored);
    std::memset(stored + 12, 0, 4);  // the image word
    std::memset(stored + 17, 0, 3);  // the filler
    check(std::memcmp(record, stored, sizeof record) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> file;
  static std::vector<Block> cells;
  file.reserve(SAVE_FILE_BYTES + 4096);
  file_from_input(data, size, file);
  uint8_t nothing = 0;
  FILE* in = fmemopen(file.empty() ? &nothing : file.data(), file.size(), "rb");
  if (!in) return 0;
  static char own_image;
  Player player{};
  player.image = reinterpret_cast<ALLEGRO_BITMAP*>(&own_image);
  player.load_failed = 1;
  const SaveRead read = read_save(in, fuzz_block_types(), player, cells);
  fclose(in);
  check(player.image == reinterpret_cast<ALLEGRO_BITMAP*>(&own_image));
  switch (read.fault) {
    case SAVE_GOOD: check_accepted(file, player, cells); break;
    case SAVE_TOO_SHORT: check(file.size() < SAVE_FILE_BYTES); break;
    case SAVE_BAD_POSITION: check(!std::isfinite(player.x) || !std::isfinite(player.y)); break;
    case SAVE_BAD_TYPE:
      check(read.cell >= 0 && read.cell < WORLD_CELLS && !valid_block_type(read.type));
      check(file[SAVE_HEADER_BYTES + read.cell * SAVE_CELL_BYTES + 8] == (read.type & 0xFF));
      break;
    case SAVE_UNREADABLE: abort();  // a memory stream never fails to read
  }
  return 0;
}
