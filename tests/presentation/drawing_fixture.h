// Shared setup for the presentation tests: the library without a window, the
// game's font, and reading pixels back out of memory bitmaps.
#pragma once

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_ttf.h>

#include <string>

struct Rgb {
  unsigned char r, g, b;
  bool operator==(const Rgb&) const = default;
};

// Brings up the library and the font addons once; no display is made, so
// every bitmap the tests create is a memory bitmap.
inline void start_allegro_without_display() {
  static const bool started = al_init() && al_init_font_addon() && al_init_ttf_addon();
  (void)started;
}

// The game's fallback font from the source tree's data folder, size 12.
inline ALLEGRO_FONT* load_test_font() {
  const std::string here = __FILE__;
  const std::string root = here.substr(0, here.rfind("/tests/"));
  return al_load_font((root + "/data/arial.ttf").c_str(), 12, 0);
}

// A memory bitmap of w x h filled with one colour; the thread's target is left on it.
inline ALLEGRO_BITMAP* make_canvas(int w, int h, Rgb fill) {
  al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
  ALLEGRO_BITMAP* bitmap = al_create_bitmap(w, h);
  al_set_target_bitmap(bitmap);
  al_clear_to_color(al_map_rgb(fill.r, fill.g, fill.b));
  return bitmap;
}

inline Rgb pixel_at(ALLEGRO_BITMAP* bitmap, int x, int y) {
  Rgb c;
  al_unmap_rgb(al_get_pixel(bitmap, x, y), &c.r, &c.g, &c.b);
  return c;
}
