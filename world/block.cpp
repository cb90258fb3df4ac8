// The block-type table. Only init_block_types touches Allegro (to make the images).
#include "world/block.h"

#include <allegro5/allegro.h>

#include <cstring>

namespace {

struct TypeInfo {
  const char* name;
  uint8_t passable;
  BlockColour colour;
};

// Underground is black because it shares NULL's image, not because of its own colour.
constexpr TypeInfo TYPE_INFO[BLOCK_TYPE_COUNT] = {
    {"NULL", 0, {0, 0, 0}},        {"Air", 1, {125, 125, 255}},   {"Dirt", 0, {160, 100, 25}},
    {"Grass", 0, {0, 255, 0}},     {"Stone", 0, {125, 125, 125}}, {"Gold", 0, {255, 255, 0}},
    {"Underground", 1, {0, 0, 0}},
};

}  // namespace

BlockColour block_colour(int32_t type) {
  return valid_block_type(type) ? TYPE_INFO[type].colour : BlockColour{0, 0, 0};
}

bool valid_block_type(int32_t type) { return type >= 0 && type < BLOCK_TYPE_COUNT; }

void describe_block_types(BlockTypes& block_types) {
  for (int id = 0; id < BLOCK_TYPE_COUNT; ++id) {
    Block& entry = block_types[id];
    entry = Block{};
    // strncpy cuts "Underground" to its first eight letters with no terminator.
    std::strncpy(entry.name, TYPE_INFO[id].name, sizeof entry.name);
    entry.type = id;
    entry.passable = TYPE_INFO[id].passable;
  }
}

void init_block_types(BlockTypes& block_types) {
  describe_block_types(block_types);
  ALLEGRO_BITMAP* images[BLOCK_UNDERGROUND];
  for (ALLEGRO_BITMAP*& image : images) image = al_create_bitmap(BLOCK_SIZE, BLOCK_SIZE);
  for (int id = 0; id < BLOCK_UNDERGROUND; ++id) {
    const BlockColour c = TYPE_INFO[id].colour;
    al_set_target_bitmap(images[id]);
    al_clear_to_color(al_map_rgb(c.r, c.g, c.b));
    block_types[id].image = images[id];
  }
  block_types[BLOCK_UNDERGROUND].image = block_types[BLOCK_NULL].image;
}
