// How long the screen stands still around a Save in real play: the game runs
// in a 1680 x 1050 window with a preloaded shim time-stamping every buffer
// swap, the figure walks, and Save is clicked several times, first on this
// machine's disk and then with every fsync slowed to 500 ms by a second shim.
// Prints the longest gap between frames shown within one second after a
// click, and the same for stretches of play with no save; asserts nothing.
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "frame_gaps.h"

namespace {

constexpr int SAVES = 5;
constexpr double AFTER_CLICK_SECONDS = 1.0;  // how long after a click the gaps count

// One disk to play on: its name in the table and the delay each fsync gets.
struct Disk {
  const char* name;
  int fsync_delay_ms;
};

// Longest gap between frames in every window [start, start + seconds].
double longest_gap_in(const std::vector<double>& stamps, const std::vector<double>& starts,
                      double seconds) {
  double worst = 0;
  for (double start : starts)
    worst = std::max(worst, longest_gap_ms(stamps, start, start + seconds));
  return worst;
}

// Plays one game on `disk`, clicking Save SAVES times with quiet stretches in
// between, and prints its two figures.
bool measure(const Disk& disk) {
  const std::string stamps_path = make_stamps_file();
  if (stamps_path.empty()) return false;
  GameRun run;
  StartOptions options;
  options.env = {std::string("LD_PRELOAD=") + SWAP_STAMPS_LIBRARY + ":" + SLOW_FSYNC_LIBRARY,
                 std::string("BRIMDELL_SWAP_STAMPS=") + stamps_path,
                 "BRIMDELL_FSYNC_DELAY_MS=" + std::to_string(disk.fsync_delay_ms)};
  if (!start_game(run, options)) return false;
  const Window menu = wait_for_window(run, 640, 240);
  Window game = 0;
  if (menu) {
    pump(run, 0.3);
    click(run, menu, 390, 70);  // 1680x1050, then New World
    game = start_new_world(run, 1680, 1050);
  }
  if (!game) {
    fprintf(stderr, "the game did not start:\n%s", run.output.c_str());
    unlink(stamps_path.c_str());
    return false;
  }
  pump(run, 3.0);  // the figure lands, the enemies set out
  send_key(run, game, XK_Right, true);
  std::vector<double> clicks, quiet;
  for (int i = 0; i < SAVES; ++i) {
    quiet.push_back(now_seconds());
    pump(run, AFTER_CLICK_SECONDS + 0.5);
    clicks.push_back(now_seconds());
    click(run, game, 1600, 1045);  // Save
    wait_for_lines(run, "Saved the world!", i + 1, 20);
    pump(run, std::max(0.0, clicks.back() + AFTER_CLICK_SECONDS + 0.2 - now_seconds()));
  }
  send_key(run, game, XK_Right, false);
  close_window(run, game);
  wait_exit(run);
  finish_game(run);
  const std::vector<double> stamps = read_stamps(stamps_path);
  unlink(stamps_path.c_str());
  printf("save_play %s saves written: %d of %d\n", disk.name, count_lines(run, "Saved the world!"),
         SAVES);
  printf("save_play %s longest gap within 1 s of a Save: %.1f ms (target at most 50 ms)\n",
         disk.name, longest_gap_in(stamps, clicks, AFTER_CLICK_SECONDS));
  printf("save_play %s longest gap in 1 s of play without a Save: %.1f ms\n", disk.name,
         longest_gap_in(stamps, quiet, AFTER_CLICK_SECONDS));
  return true;
}

}  // namespace

int main() {
  const Disk disks[] = {{"this disk", 0}, {"fsync slowed to 500 ms", 500}};
  bool all = true;
  for (const Disk& disk : disks) all = measure(disk) && all;
  return all ? 0 : 1;
}
