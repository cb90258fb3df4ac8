// In the browser every WebGL function comes through the library's SDL
// context, which Allegro asks. A flip hands the frame to the page's canvas,
// and the page shows it at its next paint.
#include <emscripten/emscripten.h>
#include <emscripten/threading.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "presentation/sys_gl.h"

namespace {

constexpr double LONGEST_WAIT_MS = 100.0;

// The page's paints so far, counted on the page's main thread at each of its
// animation frames (the moment before it paints).
std::atomic<int32_t> paints{0};
static_assert(std::atomic<int32_t>::is_always_lock_free);

std::once_flag counting_paints;

}  // namespace

void* find_gl_entry(const char* name) { return al_get_opengl_proc_address(name); }

void choose_display_shader() {
  al_set_new_display_option(ALLEGRO_DEFAULT_SHADER_PLATFORM, ALLEGRO_SHADER_GLSL_MINIMAL,
                            ALLEGRO_REQUIRE);
}

// Counts the page's paints into *count from now on. Browser's main thread.
EM_JS(void, count_page_paints, (int32_t * count), {
  var at = count >> 2;
  function paint() {
    Atomics.add(HEAP32, at, 1);
    Atomics.notify(HEAP32, at);
    requestAnimationFrame(paint);
  }
  requestAnimationFrame(paint);
});

static void count_paints_now() { count_page_paints(reinterpret_cast<int32_t*>(&paints)); }

void wait_until_frame_shown() {
  std::call_once(counting_paints, [] {
    emscripten_sync_run_in_main_runtime_thread(EM_FUNC_SIG_V, count_paints_now);
  });
  // The frame was handed over before this count was read, so the next paint
  // shows it.
  const int32_t seen = paints.load();
  const double until = emscripten_get_now() + LONGEST_WAIT_MS;
  for (double now = emscripten_get_now(); paints.load() == seen && now < until;
       now = emscripten_get_now()) {
    emscripten_futex_wait(&paints, static_cast<uint32_t>(seen), until - now);
  }
}
