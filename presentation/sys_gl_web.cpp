// In the browser every WebGL function comes through the library's SDL
// context, which Allegro asks. The game display is made and drawn on by a
// worker the page hands its canvas to, where the browser allows it; the
// browser shows each frame when that worker returns to it. Elsewhere the
// context lives on the page's main thread, any thread may make it current,
// and a flip hands the frame to the page's canvas, which shows it at its
// next paint.
#include <emscripten/emscripten.h>
#include <emscripten/threading.h>
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "presentation/sys_gl.h"
#include "simulation/sys_thread.h"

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

namespace {

// The game display's own thread and what passes between it and the others.
// Every field is guarded by `guard`; `changed` is notified at each change.
struct DisplayThread {
  std::mutex guard;
  std::condition_variable changed;
  pthread_t thread{};
  int w = 0, h = 0, flags = 0, shader = 0;  // the display asked for
  bool answered = false;                    // the thread has tried to make it
  ALLEGRO_DISPLAY* display = nullptr;       // what it made; null once destroyed
  const DrawingLoop* loop = nullptr;        // the frames it draws, while it draws them
  bool loop_ended = false;
};

DisplayThread own;

// The frames being drawn, null when none are. The display thread's alone:
// the frames and the calls that start and end them all run on that thread.
const DrawingLoop* drawing = nullptr;

void* display_thread_main(void*) {
  name_worker_thread("display");
  int w, h, flags, shader;
  {
    std::lock_guard lock(own.guard);
    w = own.w;
    h = own.h;
    flags = own.flags;
    shader = own.shader;
  }
  al_set_new_display_flags(flags);
  al_set_new_display_option(ALLEGRO_DEFAULT_SHADER_PLATFORM, shader, ALLEGRO_REQUIRE);
  ALLEGRO_DISPLAY* display = al_create_display(w, h);
  {
    std::lock_guard lock(own.guard);
    own.display = display;
    own.answered = true;
  }
  own.changed.notify_all();
  // The thread lives on, running the calls sent to it and its frames, as
  // long as the page does.
  emscripten_exit_with_live_runtime();
  return nullptr;
}

// Now, in microseconds since 1970 (the clock every thread of the page
// shares: a worker's performance.now() counts from its own start), in two
// parts, as calls sent between threads carry ints: high * 2^26 + low.
EM_JS(void, read_frame_time, (int* high, int* low), {
  var us = Math.round((performance.timeOrigin + performance.now()) * 1000);
  HEAP32[high >> 2] = Math.floor(us / 67108864);
  HEAP32[low >> 2] = us % 67108864;
});

// Tells the page of a frame drawn at the time read_frame_time read, on the
// page's clock. Browser's main thread.
EM_JS(void, tell_page_frame_drawn, (int high, int low), {
  if (Module.brimdellFrameDrawn) Module.brimdellFrameDrawn((high * 67108864 + low) / 1000 - performance.timeOrigin);
});

// Asks for draw_display_frame at the page's next paint (the next animation
// frame), or in a sixtieth of a second where a worker has no animation
// frames. Display thread.
EM_JS(void, ask_for_display_frame, (), {
  if (typeof requestAnimationFrame == 'function') requestAnimationFrame(function () { _brimdell_draw_display_frame(); });
  else setTimeout(function () { _brimdell_draw_display_frame(); }, 1000 / 60);
});

void start_frames() {
  {
    std::lock_guard lock(own.guard);
    drawing = own.loop;
  }
  drawing->begin(drawing->context);
  ask_for_display_frame();
}

void end_frames() {
  if (drawing) {
    drawing->end(drawing->context);
    drawing = nullptr;
  }
  {
    std::lock_guard lock(own.guard);
    own.loop = nullptr;
    own.loop_ended = true;
  }
  own.changed.notify_all();
}

void destroy_on_display_thread() {
  ALLEGRO_DISPLAY* display;
  {
    std::lock_guard lock(own.guard);
    display = own.display;
  }
  al_destroy_display(display);
  {
    std::lock_guard lock(own.guard);
    own.display = nullptr;
  }
  own.changed.notify_all();
}

}  // namespace

// One frame, at the page's paint: drawn and flipped, told to the page, and
// the next asked for. The browser shows it once this returns. Display thread.
extern "C" EMSCRIPTEN_KEEPALIVE void brimdell_draw_display_frame() {
  if (!drawing) return;
  drawing->draw(drawing->context);
  int high = 0, low = 0;
  read_frame_time(&high, &low);
  emscripten_async_run_in_main_runtime_thread(EM_FUNC_SIG_VII, tell_page_frame_drawn, high, low);
  ask_for_display_frame();
}

// Puts a fresh canvas, w x h, in the page's canvas's place (the menu's drew
// through a context of its own, and a canvas with a context cannot be handed
// to a worker), keeping its id, attributes and focus, and tells the page
// with a "brimdell-canvas" event on the document. 0 where the browser cannot
// hand a canvas to a worker. Browser's main thread.
EM_JS(int, replace_canvas_for_worker, (int w, int h), {
  var old = Module.canvas;
  if (!old || typeof OffscreenCanvas == 'undefined' || !old.transferControlToOffscreen) return 0;
  var fresh = old.cloneNode(false);
  fresh.width = w;
  fresh.height = h;
  var focused = document.activeElement === old;
  old.replaceWith(fresh);
  Module.canvas = fresh;
  if (focused) fresh.focus();
  document.dispatchEvent(new CustomEvent('brimdell-canvas', { detail: { canvas: fresh, old: old } }));
  return 1;
});

static int replace_canvas_now(int w, int h) { return replace_canvas_for_worker(w, h); }

ALLEGRO_DISPLAY* create_game_display(int w, int h) {
  if (!emscripten_sync_run_in_main_runtime_thread(EM_FUNC_SIG_III, replace_canvas_now, w, h)) {
    return al_create_display(w, h);
  }
  int importance = 0;
  {
    std::lock_guard lock(own.guard);
    own.w = w;
    own.h = h;
    own.flags = al_get_new_display_flags();
    own.shader = al_get_new_display_option(ALLEGRO_DEFAULT_SHADER_PLATFORM, &importance);
    own.answered = false;
  }
  // The canvas goes to the new thread with it; named so that the browser's
  // main thread, not this one, finds and hands it over.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  emscripten_pthread_attr_settransferredcanvases(&attr, "canvas#canvas");
  const int made = pthread_create(&own.thread, &attr, display_thread_main, nullptr);
  pthread_attr_destroy(&attr);
  // Without the thread the canvas is still the page's, fresh, and the
  // display is made here.
  if (made != 0) return al_create_display(w, h);
  std::unique_lock lock(own.guard);
  own.changed.wait(lock, [] { return own.answered; });
  return own.display;
}

void destroy_game_display(ALLEGRO_DISPLAY* display) {
  bool owned;
  {
    std::lock_guard lock(own.guard);
    owned = display != nullptr && display == own.display;
  }
  if (!owned) {
    al_destroy_display(display);
    return;
  }
  emscripten_dispatch_to_thread(own.thread, EM_FUNC_SIG_V, destroy_on_display_thread, nullptr);
  std::unique_lock lock(own.guard);
  own.changed.wait(lock, [] { return own.display == nullptr; });
}

bool draw_on_display_thread(ALLEGRO_DISPLAY* display, const DrawingLoop& loop, WorkerWake& wake,
                            ALLEGRO_THREAD* thread) {
  {
    std::lock_guard lock(own.guard);
    if (!display || display != own.display) return false;
    own.loop = &loop;
    own.loop_ended = false;
  }
  emscripten_dispatch_to_thread(own.thread, EM_FUNC_SIG_V, start_frames, nullptr);
  uint64_t wakes_seen = 0;
  while (!al_get_thread_should_stop(thread)) wait_for_wake(wake, wakes_seen);
  emscripten_dispatch_to_thread(own.thread, EM_FUNC_SIG_V, end_frames, nullptr);
  std::unique_lock lock(own.guard);
  own.changed.wait(lock, [] { return own.loop_ended; });
  return true;
}
