// Times a save and a load of the whole world beside the floor of the same
// disk work done in one run: copying a file of the same size (synced to disk
// for the save, as the save is). Prints "name: value unit" lines; asserts nothing.
// Runs in a fresh directory under the working directory, so run it on the disk
// the game saves to.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "simulation/save_file.h"

namespace {

constexpr int RUNS = 9;

// A full world of every kind of cell; the images are stand-ins, never drawn.
void build_bench_world(World& world, BlockTypes& block_types) {
  static char images[BLOCK_UNDERGROUND];
  describe_block_types(block_types);
  for (int id = 0; id < BLOCK_TYPE_COUNT; ++id) {
    block_types[id].image = reinterpret_cast<ALLEGRO_BITMAP*>(&images[id % BLOCK_UNDERGROUND]);
  }
  init_world(world);
  for (int i = 0; i < WORLD_CELLS; ++i) {
    world.cells[i] = block_types[i % BLOCK_TYPE_COUNT];
    world.cells[i].x = static_cast<float>(i / WORLD_ROWS * BLOCK_SIZE);
    world.cells[i].y = static_cast<float>(i % WORLD_ROWS * BLOCK_SIZE);
  }
}

// Copies `from` to `to` through a 1 MiB buffer, syncing `to` when asked: the
// least work that moves a save's bytes. False on any failure.
bool copy_file(const char* from, const char* to, bool sync) {
  static std::vector<char> buffer(1 << 20);
  const int in = open(from, O_RDONLY);
  const int out = open(to, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  bool ok = in >= 0 && out >= 0;
  for (ssize_t got = 1; ok && got > 0;) {
    got = read(in, buffer.data(), buffer.size());
    ok = got >= 0 &&
         write(out, buffer.data(), static_cast<size_t>(std::max<ssize_t>(got, 0))) == got;
  }
  if (ok && sync) ok = fsync(out) == 0;
  if (in >= 0) close(in);
  if (out >= 0) ok = close(out) == 0 && ok;
  return ok;
}

// Milliseconds one call of `work` takes.
template <typename Work>
double time_ms(Work work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Prints a measured time beside its floor and their ratio.
void report(const char* name, const std::vector<double>& measured,
            const std::vector<double>& floor) {
  const double m = median(measured), f = median(floor);
  printf("%s: %.2f ms\n%s_floor: %.2f ms\n%s_ratio: %.2f x\n", name, m, name, f, name, m / f);
}

}  // namespace

int main() {
  char dir[] = "save-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  static World world;
  BlockTypes block_types;
  build_bench_world(world, block_types);
  Player player{};
  set_player_defaults(player);

  // The game's own lines would drown the figures; they go nowhere while timing.
  fflush(stdout);
  const int console = dup(STDOUT_FILENO);
  const int null_out = open("/dev/null", O_WRONLY);
  dup2(null_out, STDOUT_FILENO);
  std::vector<double> save, save_floor, load, load_floor;
  for (int run = 0; run < RUNS; ++run) {
    save.push_back(time_ms([&] { save_world(world, player); }));
    save_floor.push_back(time_ms([] { copy_file(SAVE_FILE_NAME, "copy.wld", true); }));
    load.push_back(time_ms([&] { load_world(world, player, block_types); }));
    load_floor.push_back(time_ms([] { copy_file(SAVE_FILE_NAME, "copy.wld", false); }));
  }
  fflush(stdout);
  dup2(console, STDOUT_FILENO);
  const bool loaded = player.load_failed == 0;

  std::filesystem::current_path(home);
  std::filesystem::remove_all(dir);
  if (!loaded) {
    printf("the bench's save did not load back\n");
    return 1;
  }
  printf("file_size: %zu bytes\nruns: %d (medians)\n", SAVE_FILE_BYTES, RUNS);
  report("save", save, save_floor);
  report("load", load, load_floor);
  return 0;
}
