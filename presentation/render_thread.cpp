// The render thread. (Frames are filled in with the rendering work.)
#include "presentation/render_thread.h"

#include <cstdio>

void* render_thread(ALLEGRO_THREAD* thread, void* raw_args) {
  RenderArgs& args = *static_cast<RenderArgs*>(raw_args);
  al_set_target_bitmap(al_get_backbuffer(args.display));
  printf("Render thread reporting in!\n");
  uint64_t wakes_seen = 0;
  while (!al_get_thread_should_stop(thread)) {
    wait_for_wake(args.wake, wakes_seen);
    al_clear_to_color(al_map_rgb(0, 0, 0));
    al_flip_display();
  }
  printf("Render thread, shutting down!\n");
  return nullptr;
}
