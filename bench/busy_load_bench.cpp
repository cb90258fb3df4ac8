// How long play stands still when Load follows Save at once on a busy
// machine: two programs (or BRIMDELL_BUSY_PROGRAMS) spin at normal priority
// on the cores while the game plays in a 1680 x 1050 window with a preloaded
// shim time-stamping every buffer swap. Each round clicks Save and at once
// Load; the Load waits for the save, and a main thread that waits runs no
// ticks, so no frames. Prints the longest gap between frames from the clicks
// until the load is done (the main thread blocked, with the frame after it),
// the longest within 2 s of the Load, and the same on the busy machine
// without a save; asserts nothing.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "frame_gaps.h"

namespace {

constexpr int ROUNDS = 5;
constexpr double AFTER_LOAD_SECONDS = 2.0;  // how long after the Load the gaps count
constexpr int SAVE_X = 1600, LOAD_X = 1660, BUTTONS_Y = 1045;  // at 1680 x 1050

// Programs that keep the cores busy at normal priority while they live.
struct BusyPrograms {
  std::vector<pid_t> pids;
  BusyPrograms() = default;
  BusyPrograms(const BusyPrograms&) = delete;
  BusyPrograms& operator=(const BusyPrograms&) = delete;
  ~BusyPrograms();
};

// Kills the busy programs and reaps them.
void stop_busy(BusyPrograms& busy) {
  for (pid_t pid : busy.pids) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  busy.pids.clear();
}

// A run that stops early still leaves no spinner behind.
BusyPrograms::~BusyPrograms() { stop_busy(*this); }

// Starts `count` shells that spin for ever. False when one cannot start.
bool start_busy(BusyPrograms& busy, int count) {
  for (int i = 0; i < count; ++i) {
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      execl("/bin/sh", "sh", "-c", "while :; do :; done", static_cast<char*>(nullptr));
      _exit(127);
    }
    busy.pids.push_back(pid);
  }
  return true;
}

// The longest gap over every window [start, start + seconds[i]].
double longest_gap_over(const std::vector<double>& stamps, const std::vector<double>& starts,
                        const std::vector<double>& ends) {
  double worst = 0;
  for (size_t i = 0; i < starts.size(); ++i)
    worst = std::max(worst, longest_gap_ms(stamps, starts[i], ends[i]));
  return worst;
}

// Each round's figure, for the spread beside the worst.
void print_rounds(const char* what, const std::vector<double>& stamps,
                  const std::vector<double>& starts, const std::vector<double>& ends) {
  printf("busy_load %s, each round:", what);
  for (size_t i = 0; i < starts.size(); ++i)
    printf(" %.0f", longest_gap_ms(stamps, starts[i], ends[i]));
  printf(" ms\n");
}

// Clicks Save and then Load with no pause between them, faster than the
// harness's own clicks, which rest between moving, pressing and letting go.
void click_save_then_load(GameRun& run, Window game) {
  const WindowGeometry at = window_geometry(run, game);
  for (int x : {SAVE_X, LOAD_X}) {
    XTestFakeMotionEvent(run.x, -1, at.x + x, at.y + BUTTONS_Y, CurrentTime);
    XTestFakeButtonEvent(run.x, 1, True, CurrentTime);
    XTestFakeButtonEvent(run.x, 1, False, CurrentTime);
  }
  XSync(run.x, False);
}

// Starts the game at 1680 x 1050 with the swap shim; the game window, or 0.
Window start_windowed(GameRun& run, const std::string& stamps_path) {
  StartOptions options;
  options.env = {std::string("LD_PRELOAD=") + SWAP_STAMPS_LIBRARY,
                 std::string("BRIMDELL_SWAP_STAMPS=") + stamps_path};
  if (!start_game(run, options)) return 0;
  const Window menu = wait_for_window(run, 640, 240);
  if (!menu) return 0;
  pump(run, 0.3);
  click(run, menu, 390, 70);  // 1680x1050, then New World
  return start_new_world(run, 1680, 1050);
}

}  // namespace

int main() {
  const char* busy_env = std::getenv("BRIMDELL_BUSY_PROGRAMS");
  const int busy_count = busy_env ? std::atoi(busy_env) : 2;
  const std::string stamps_path = make_stamps_file();
  if (stamps_path.empty()) return 1;
  GameRun run;
  const Window game = start_windowed(run, stamps_path);
  if (!game) {
    fprintf(stderr, "the game did not start:\n%s", run.output.c_str());
    unlink(stamps_path.c_str());
    return 1;
  }
  pump(run, 3.0);  // the figure lands, the enemies set out
  BusyPrograms busy;
  if (!start_busy(busy, busy_count)) {
    fprintf(stderr, "could not start the busy programs\n");
    unlink(stamps_path.c_str());
    return 1;
  }
  pump(run, 2.0);  // the scheduler settles with the spinners on the cores
  double load[1] = {0};
  getloadavg(load, 1);
  send_key(run, game, XK_Right, true);
  std::vector<double> quiet, quiet_ends, clicks, saved, loaded, windows_end;
  int rounds_done = 0;
  for (int i = 0; i < ROUNDS; ++i) {
    quiet.push_back(now_seconds());
    // The quiet stretch ends well before the clicks, so no gap of theirs reaches into it.
    pump(run, AFTER_LOAD_SECONDS + 0.7);
    quiet_ends.push_back(quiet.back() + AFTER_LOAD_SECONDS);
    clicks.push_back(now_seconds());
    click_save_then_load(run, game);
    if (!wait_for_lines(run, "Saved the world!", i + 1, 30)) break;
    saved.push_back(now_seconds());
    if (!wait_for_lines(run, "Loaded the world!", i + 1, 30)) break;
    loaded.push_back(now_seconds());
    windows_end.push_back(clicks.back() + AFTER_LOAD_SECONDS);
    ++rounds_done;
    // A block longer than the window must not reach into the next quiet stretch.
    pump(run, std::max(0.0, std::max(windows_end.back(), loaded.back()) + 0.3 - now_seconds()));
  }
  send_key(run, game, XK_Right, false);
  stop_busy(busy);
  close_window(run, game);
  wait_exit(run, 60);
  finish_game(run);
  const std::vector<double> stamps = read_stamps(stamps_path);
  unlink(stamps_path.c_str());
  clicks.resize(rounds_done);
  quiet.resize(rounds_done);
  quiet_ends.resize(rounds_done);
  printf("busy_load busy programs at normal priority: %d\n", busy_count);
  printf("busy_load load average when the rounds began: %.2f\n", load[0]);
  printf("busy_load rounds of Save then Load at once: %d of %d, saves written %d\n", rounds_done,
         ROUNDS, count_lines(run, "Saved the world!"));
  printf("busy_load longest gap from the clicks until loaded: %.1f ms (target at most 250 ms)\n",
         longest_gap_over(stamps, clicks, loaded));
  print_rounds("gap from the clicks until loaded", stamps, clicks, loaded);
  // Where the time went, as seen on the console (to about 10 ms).
  printf("busy_load console lines after the clicks, each round (saved / loaded):");
  for (int i = 0; i < rounds_done; ++i)
    printf(" %.0f/%.0f", (saved[i] - clicks[i]) * 1e3, (loaded[i] - clicks[i]) * 1e3);
  printf(" ms\n");
  printf("busy_load longest gap within 2 s of the Load: %.1f ms (target at most 300 ms)\n",
         longest_gap_over(stamps, clicks, windows_end));
  printf("busy_load longest gap in 2 s of busy play without a Save: %.1f ms\n",
         longest_gap_over(stamps, quiet, quiet_ends));
  return rounds_done == ROUNDS ? 0 : 1;
}
