// The floor under the play figures: how evenly this display takes frames
// when drawing costs nothing. A borderless window the monitor's size (as the
// game's Fullscreen opens it) is cleared and flipped once per 1/60 s tick,
// each flip started as its tick comes, for 20 s (BRIMDELL_PLAY_SECONDS
// changes it); gaps are taken between flips as they return, as the play
// benchmark's shim takes them. Prints "name: value unit" lines; asserts nothing.
#include <allegro5/allegro.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "frame_gaps.h"
#include "presentation/gl_blit.h"
#include "simulation/worker_wake.h"

int main() {
  const double seconds =
      std::getenv("BRIMDELL_PLAY_SECONDS") ? std::atof(std::getenv("BRIMDELL_PLAY_SECONDS")) : 20.0;
  if (!al_init()) return 1;
  ALLEGRO_MONITOR_INFO monitor{};
  if (!al_get_monitor_info(0, &monitor)) return 1;
  al_set_new_display_flags(ALLEGRO_OPENGL | ALLEGRO_FULLSCREEN_WINDOW | ALLEGRO_NOFRAME);
  ALLEGRO_DISPLAY* display =
      al_create_display(monitor.x2 - monitor.x1, monitor.y2 - monitor.y1);
  if (!display) {
    printf("flip floor: no display\n");
    return 1;
  }
  char size[32];
  snprintf(size, sizeof size, "%dx%d", al_get_display_width(display),
           al_get_display_height(display));
  void* finish = find_gl_finish();
  std::vector<double> stamps, flips;
  const double start = al_get_time();
  for (long tick = 1; al_get_time() - start < seconds; ++tick) {
    const double due = start + static_cast<double>(tick) * TICK_SECONDS;
    if (due > al_get_time()) al_rest(due - al_get_time());
    al_clear_to_color(al_map_rgb(static_cast<unsigned char>(tick), 40, 80));
    if (finish) finish_gl_drawing(finish);
    const double flip_started = now_seconds();
    al_flip_display();
    stamps.push_back(now_seconds());
    flips.push_back((stamps.back() - flip_started) * 1e3);
  }
  al_destroy_display(display);
  // The first second warms the driver up.
  const size_t warm = std::min<size_t>(60, stamps.size());
  print_gap_figures("flip floor", size, {stamps.begin() + warm, stamps.end()});
  std::vector<double> steady(flips.begin() + warm, flips.end());
  std::sort(steady.begin(), steady.end());
  if (steady.size() > 2) {
    printf("flip floor %s median flip: %.1f ms\n", size, percentile(steady, 0.5));
    printf("flip floor %s p99 flip: %.1f ms\n", size, percentile(steady, 0.99));
  }
  return 0;
}
