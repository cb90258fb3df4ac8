// Blocks and the block-type table: the one record shared by every cell of the
// world and every prototype in the table.
#pragma once

#include <array>
#include <cstdint>

struct ALLEGRO_BITMAP;

constexpr int BLOCK_SIZE = 10;  // pixels per block side

// Block type ids; the four collectable kinds are DIRT..GOLD (selection = id - 1).
enum BlockType : int32_t {
  BLOCK_NULL = 0,
  BLOCK_AIR = 1,
  BLOCK_DIRT = 2,
  BLOCK_GRASS = 3,
  BLOCK_STONE = 4,
  BLOCK_GOLD = 5,
  BLOCK_UNDERGROUND = 6,
};
constexpr int BLOCK_TYPE_COUNT = 7;

// One prototype or one cell. A cell is a whole copy of its type's prototype
// with its own position stamped in.
struct Block {
  char name[8];           // type name, NUL-terminated when shorter than 8 bytes
  int32_t type;           // BlockType id (0..6 in every cell the game holds)
  ALLEGRO_BITMAP* image;  // the type's 10 x 10 image, shared by all cells of the type
  uint8_t passable;       // nonzero: open (figures move in, blocks are placed in)
  float x;                // world-pixel x of the left edge (column * 10)
  float y;                // world-pixel y of the top edge (row * 10)
};

using BlockTypes = std::array<Block, BLOCK_TYPE_COUNT>;

struct BlockColour {
  uint8_t r, g, b;
};

// The colour each type's image is filled with. Underground shares NULL's black image.
BlockColour block_colour(int32_t type);

// True for the ids 0..6 that have a prototype and an image.
bool valid_block_type(int32_t type);

// Fills the seven prototypes: names cut to 8 bytes, six fresh 10 x 10 images
// for ids 0..5, and Underground sharing the very image of NULL. Allegro must be
// initialised; images are made for the calling thread's current display, and
// the thread's target is left on the last image filled. Main thread, start-up.
void init_block_types(BlockTypes& block_types);

// Fills the prototypes' names, ids and passable flags without images. No Allegro.
void describe_block_types(BlockTypes& block_types);
