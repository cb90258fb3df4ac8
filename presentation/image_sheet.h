// One texture holding the small images a frame draws again and again (the
// figures, the HUD's markers and buttons), each a part of it, so that a held
// run of them is one draw instead of one per image: a software driver pays
// for every draw.
#pragma once

#include <allegro5/allegro.h>

#include <cstdint>

#include "presentation/terrain_layout.h"

// Where the next image goes: shelves filled left to right, top to bottom, each
// as high as the highest image on it. Every image has a one-pixel ring of its
// own edge pixels around it, so a part drawn at a fractional position samples
// only its own pixels, as a texture of its own would. Pure.
struct SheetSpace {
  int32_t w, h;
  int32_t x, y;      // the free corner of the shelf being filled
  int32_t shelf_h;   // the shelf's height so far, its ring included
};

SheetSpace empty_sheet_space(int32_t w, int32_t h);

// Finds room for a w x h image: sets `at` to where the image itself goes (its
// ring around it) and returns true; false, and nothing changed, when it is
// empty or does not fit what is left. Pure.
bool place_on_sheet(SheetSpace& space, int32_t w, int32_t h, PixelRect& at);

constexpr int32_t IMAGE_SHEET_SIZE = 256;
constexpr int IMAGE_SHEET_SLOTS = 64;

struct SheetSlot {
  ALLEGRO_BITMAP* image;  // the image copied, which must not change afterwards
  ALLEGRO_BITMAP* part;   // its copy: a sub-bitmap of the sheet
};

// The render thread's own; made at the first image put on it.
struct ImageSheet {
  ALLEGRO_BITMAP* bitmap;
  bool tried;  // making the sheet was tried, made or not
  SheetSpace space;
  int slot_count;
  SheetSlot slots[IMAGE_SHEET_SLOTS];
};

// Copies `image` onto the sheet unless it is there already, where the calling
// thread has a display and the image fits; an image that is not copied is
// drawn on its own. The image must be a video bitmap of that display and stay
// unchanged while the sheet lives. Not while drawing is held.
void put_on_sheet(ImageSheet& sheet, ALLEGRO_BITMAP* image);

// The sheet's copy of `image` when it has one, else the image itself (null for null).
ALLEGRO_BITMAP* sheet_image(const ImageSheet* sheet, ALLEGRO_BITMAP* image);

// Destroys the sheet and its parts; the images themselves are the callers'.
void release_image_sheet(ImageSheet& sheet);
