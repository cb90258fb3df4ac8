/*
 * Packs small images into one shared bitmap and hands back the packed copy when an image is drawn.
 * put_on_sheet finds room, makes a sub-bitmap there, paints the pixels with their ring and only
 * then records the slot; sheet_image searches those slots by pointer and falls back to the image
 * itself. Space is only ever handed out, until release_image_sheet resets everything.
 */
#include "presentation/image_sheet.h"

SheetSpace empty_sheet_space(int32_t w, int32_t h) { return {w, h, 0, 0, 0}; }

bool place_on_sheet(SheetSpace& space, int32_t w, int32_t h, PixelRect& at) {
  // The 2 is the ring, one pixel on each side, so a 256-pixel sheet takes images up to 254.
  if (w <= 0 || h <= 0 || w > space.w - 2 || h > space.h - 2) return false;
  const int32_t ringed_w = w + 2, ringed_h = h + 2;
  int32_t x = space.x, y = space.y, shelf_h = space.shelf_h;
  // With x at 220 on a 256-wide sheet, a 40-wide image needs 42 and would end at 262, so it starts
  // a new shelf.
  if (x + ringed_w > space.w) {  // a new shelf under this one
    y += shelf_h;
    x = 0;
    shelf_h = 0;
  }
  if (y + ringed_h > space.h) return false;
  at = {x + 1, y + 1, w, h};
  space.x = x + ringed_w;
  space.y = y;
  space.shelf_h = shelf_h > ringed_h ? shelf_h : ringed_h;
  return true;
}

// A video bitmap of the calling thread's display, cleared to nothing; null
// where it cannot be made.
static ALLEGRO_BITMAP* make_sheet_bitmap() {
  ALLEGRO_STATE state;
  al_store_state(&state, ALLEGRO_STATE_NEW_BITMAP_PARAMETERS | ALLEGRO_STATE_TARGET_BITMAP);
  al_set_new_bitmap_flags((al_get_new_bitmap_flags() & ~ALLEGRO_MEMORY_BITMAP) |
                          ALLEGRO_VIDEO_BITMAP);
  ALLEGRO_BITMAP* bitmap = al_create_bitmap(IMAGE_SHEET_SIZE, IMAGE_SHEET_SIZE);
  if (bitmap) {
    al_set_target_bitmap(bitmap);
    al_clear_to_color(al_map_rgba(0, 0, 0, 0));
  }
  al_restore_state(&state);
  return bitmap;
}

// Copies the image at `at` on the sheet, pixel for pixel, with its ring: the
// image drawn one pixel off in every direction first, then in its place.
static void copy_with_ring(ALLEGRO_BITMAP* sheet, ALLEGRO_BITMAP* image, const PixelRect& at) {
  ALLEGRO_STATE state;
  al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP | ALLEGRO_STATE_BLENDER);
  al_set_target_bitmap(sheet);
  // One and zero replace the sheet's pixels, alpha included; blending would mix the nine
  // overlapping draws.
  al_set_blender(ALLEGRO_ADD, ALLEGRO_ONE, ALLEGRO_ZERO);
  // The unshifted draw comes last, overwriting what the shifted ones left inside the image's own
  // rectangle.
  constexpr int OFFSETS[9][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0},
                                 {-1, 1},  {0, 1},  {1, 1},  {0, 0}};
  for (const auto& offset : OFFSETS) {
    al_draw_bitmap(image, static_cast<float>(at.x + offset[0]),
                   static_cast<float>(at.y + offset[1]), 0);
  }
  al_restore_state(&state);
}

void put_on_sheet(ImageSheet& sheet, ALLEGRO_BITMAP* image) {
  if (!image || !al_get_current_display() || sheet_image(&sheet, image) != image) return;
  if (sheet.slot_count == IMAGE_SHEET_SLOTS) return;
  if (al_get_bitmap_flags(image) & ALLEGRO_MEMORY_BITMAP) return;
  if (!sheet.tried) {
    // Set before the attempt, so a failure is not repeated every frame.
    sheet.tried = true;
    sheet.bitmap = make_sheet_bitmap();
    sheet.space = empty_sheet_space(IMAGE_SHEET_SIZE, IMAGE_SHEET_SIZE);
  }
  if (!sheet.bitmap) return;
  PixelRect at{};
  // Worked on as a copy, so a failed sub-bitmap uses up no room.
  SheetSpace space = sheet.space;
  if (!place_on_sheet(space, al_get_bitmap_width(image), al_get_bitmap_height(image), at)) return;
  ALLEGRO_BITMAP* part = al_create_sub_bitmap(sheet.bitmap, at.x, at.y, at.w, at.h);
  if (!part) return;
  copy_with_ring(sheet.bitmap, image, at);
  sheet.space = space;
  sheet.slots[sheet.slot_count++] = {image, part};
}

ALLEGRO_BITMAP* sheet_image(const ImageSheet* sheet, ALLEGRO_BITMAP* image) {
  if (!sheet || !image) return image;
  for (int i = 0; i < sheet->slot_count; ++i) {
    if (sheet->slots[i].image == image) return sheet->slots[i].part;
  }
  return image;
}

void release_image_sheet(ImageSheet& sheet) {
  // Parts go before the bitmap whose pixels they share.
  for (int i = 0; i < sheet.slot_count; ++i) al_destroy_bitmap(sheet.slots[i].part);
  if (sheet.bitmap) al_destroy_bitmap(sheet.bitmap);
  sheet = ImageSheet{};
}
