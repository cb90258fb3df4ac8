// The save file: layout on disk, round trip, damaged files and interrupted
// saves. Every test runs in its own temporary working directory.
#include "simulation/save_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "simulation/sys_file.h"
#include "temp_dir_test.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Stand-ins for the seven images: distinct handles, Underground sharing NULL's.
BlockTypes make_block_types() {
  static char images[BLOCK_UNDERGROUND];
  BlockTypes block_types;
  describe_block_types(block_types);
  for (int id = 0; id < BLOCK_UNDERGROUND; ++id) {
    block_types[id].image = reinterpret_cast<ALLEGRO_BITMAP*>(&images[id]);
  }
  block_types[BLOCK_UNDERGROUND].image = block_types[BLOCK_NULL].image;
  return block_types;
}

// A world with every kind of cell, shifted by `seed` so two worlds differ in
// every cell, plus what only a file can hold: Stone that is passable and a
// cell whose position is not its place.
void build_world(World& world, const BlockTypes& block_types, int seed) {
  init_world(world);
  for (int c = 0; c < WORLD_COLS; ++c) {
    for (int r = 0; r < WORLD_ROWS; ++r) {
      Block cell = block_types[(c * 5 + r * 3 + seed) % BLOCK_TYPE_COUNT];
      cell.x = static_cast<float>(c * BLOCK_SIZE);
      cell.y = static_cast<float>(r * BLOCK_SIZE);
      world.cells[cell_index(c, r)] = cell;
    }
  }
  Block& stone = world.cells[cell_index(300, 200)];
  stone = block_types[BLOCK_STONE];
  stone.passable = 1;
  stone.x = 3000.0f;
  stone.y = 2000.0f;
  world.cells[cell_index(5, 6)].x = -12.25f + static_cast<float>(seed);
}

// A player whose every field differs from the defaults, with values a file may hold.
Player odd_player() {
  Player player;
  set_player_defaults(player);
  player.x = 3004.5f;
  player.y = -2007.25f;
  player.dirt = 12;
  player.grass = -3;
  player.stone = 2147483647;
  player.gold = 7;
  player.on_ground = 5;
  player.selected = 9;
  for (int k = 0; k < KEY_SLOTS; ++k) player.keys[k] = static_cast<uint8_t>(k % 3);
  player.screen_w = 1680;
  player.screen_h = -1050;
  player.load_requested = 1;
  player.load_failed = 1;  // saved after a Load click that found nothing
  return player;
}

bool same_cell(const Block& a, const Block& b) {
  return std::memcmp(a.name, b.name, sizeof a.name) == 0 && a.type == b.type &&
         a.image == b.image && a.passable == b.passable &&
         std::bit_cast<uint32_t>(a.x) == std::bit_cast<uint32_t>(b.x) &&
         std::bit_cast<uint32_t>(a.y) == std::bit_cast<uint32_t>(b.y);
}

// Number of cells of `world` that differ from `expected`.
int differing_cells(const World& world, const std::vector<Block>& expected) {
  if (world.cells.size() != expected.size()) return -1;
  int differ = 0;
  for (size_t i = 0; i < expected.size(); ++i)
    differ += same_cell(world.cells[i], expected[i]) ? 0 : 1;
  return differ;
}

void expect_same_player(const Player& got, const Player& want) {
  EXPECT_EQ(std::bit_cast<uint32_t>(got.x), std::bit_cast<uint32_t>(want.x));
  EXPECT_EQ(std::bit_cast<uint32_t>(got.y), std::bit_cast<uint32_t>(want.y));
  EXPECT_EQ(got.dirt, want.dirt);
  EXPECT_EQ(got.grass, want.grass);
  EXPECT_EQ(got.stone, want.stone);
  EXPECT_EQ(got.gold, want.gold);
  EXPECT_EQ(got.image, want.image);
  EXPECT_EQ(got.on_ground, want.on_ground);
  EXPECT_EQ(got.selected, want.selected);
  EXPECT_EQ(0, std::memcmp(got.keys, want.keys, KEY_SLOTS));
  EXPECT_EQ(got.screen_w, want.screen_w);
  EXPECT_EQ(got.screen_h, want.screen_h);
  EXPECT_EQ(got.load_requested, want.load_requested);
  EXPECT_EQ(got.load_failed, want.load_failed);
}

Bytes read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const char* path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Little-endian 32-bit read written apart from the game's own decoder.
uint32_t le32(const Bytes& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
         static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// Names in the working directory, sorted.
std::vector<std::string> files_here(const fs::path& dir = ".") {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The bytes a save of `world` and `player` writes, made in memory.
Bytes save_bytes(const World& world, const Player& player) {
  char* data = nullptr;
  size_t size = 0;
  FILE* memory = open_memstream(&data, &size);
  EXPECT_TRUE(write_save(memory, world.cells, player));
  fclose(memory);
  Bytes bytes(data, data + size);
  free(data);
  return bytes;
}

// How a file system locks: the stand-in's setting, and whether a save can
// tell a killed save's leftover from another copy's file in progress there.
struct LockCase {
  const char* name;
  const char* setting;
  bool clears_leftovers;
};

// Empties the working directory.
void clear_here() {
  for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
}

// Each test gets a fresh working directory, since the save's name is fixed.
class SaveFileTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    block_types_ = make_block_types();
  }

  // Runs save_world and returns what it printed.
  std::string save(const World& world, const Player& player) {
    testing::internal::CaptureStdout();
    save_world(world, player);
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }

  // Runs load_world and returns what it printed.
  std::string load(World& world, Player& player) {
    testing::internal::CaptureStdout();
    load_world(world, player, block_types_);
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }

  // Runs check_save_file on the save's name: whether it took the file, and what it printed.
  std::pair<bool, std::string> check() {
    testing::internal::CaptureStdout();
    const bool taken = check_save_file(SAVE_FILE_NAME);
    fflush(stdout);
    return {taken, testing::internal::GetCapturedStdout()};
  }

  void check_leftovers_cleared(const LockCase& c);

  BlockTypes block_types_;
};

TEST_F(SaveFileTest, SaveThenLoadGivesBackTheWorldAndThePlayer) {
  World saved;
  build_world(saved, block_types_, 0);
  const Player player = odd_player();
  EXPECT_EQ(save(saved, player), "Saved the world!\n");
  EXPECT_EQ(files_here(), (std::vector<std::string>{SAVE_FILE_NAME}));

  World loaded;
  build_world(loaded, block_types_, 1);
  const uint32_t version = loaded.version;
  Player target;
  set_player_defaults(target);
  static char own_image;
  target.image = reinterpret_cast<ALLEGRO_BITMAP*>(&own_image);
  EXPECT_EQ(load(loaded, target), "Loaded the world!\n");

  EXPECT_EQ(differing_cells(loaded, saved.cells), 0);
  EXPECT_GT(loaded.version, version) << "the renderer must see the new world";
  // Stone stored passable lets figures through after the load.
  const Block& stone = loaded.cells[cell_index(300, 200)];
  EXPECT_EQ(stone.type, BLOCK_STONE);
  EXPECT_EQ(stone.passable, 1);
  Player want = player;
  want.image = target.image;
  want.load_failed = 0;
  expect_same_player(target, want);
}

TEST_F(SaveFileTest, FileLaysOutTheHeaderAndCellsAtTheirOffsets) {
  World world;
  build_world(world, block_types_, 0);
  world.cells[cell_index(1, 0)] = block_types_[BLOCK_GOLD];
  world.cells[cell_index(1, 0)].x = 10.0f;
  world.cells[cell_index(719, 479)] = block_types_[BLOCK_UNDERGROUND];
  world.cells[cell_index(719, 479)].x = 7190.0f;
  world.cells[cell_index(719, 479)].y = 4790.0f;
  Player player = odd_player();
  player.image = reinterpret_cast<ALLEGRO_BITMAP*>(&player);  // must not reach the file
  player.keys[ALLEGRO_KEY_RIGHT] = 1;
  save(world, player);
  const Bytes file = read_file(SAVE_FILE_NAME);
  ASSERT_EQ(file.size(), 9677080u);

  const struct {
    const char* name;
    size_t at;
    size_t size;
    uint32_t want;
  } rows[] = {
      {"x", 0, 4, std::bit_cast<uint32_t>(3004.5f)},
      {"y", 4, 4, std::bit_cast<uint32_t>(-2007.25f)},
      {"dirt", 8, 4, 12},
      {"grass", 12, 4, static_cast<uint32_t>(-3)},
      {"stone", 16, 4, 2147483647},
      {"gold", 20, 4, 7},
      {"image word", 24, 4, 0},
      {"on_ground", 28, 1, 5},
      {"selected", 32, 4, 9},
      {"key 0", 36, 1, 0},
      {"Right key", 119, 1, 1},
      {"Up key", 120, 1, 84 % 3},
      {"key 226", 262, 1, 226 % 3},
      {"screen_w", 264, 4, 1680},
      {"screen_h", 268, 4, static_cast<uint32_t>(-1050)},
      {"load_requested", 272, 1, 1},
      {"load_failed", 276, 4, 1},
      {"column 0 row 0 type", 280 + 8, 4, 0},
      {"column 1 row 0 type", 13720 + 8, 4, BLOCK_GOLD},
      {"column 1 row 0 image word", 13720 + 12, 4, 0},
      {"column 1 row 0 passable", 13720 + 16, 1, 0},
      {"column 1 row 0 x", 13720 + 20, 4, std::bit_cast<uint32_t>(10.0f)},
      {"last cell type", 9677052 + 8, 4, BLOCK_UNDERGROUND},
      {"last cell passable", 9677052 + 16, 1, 1},
      {"last cell x", 9677052 + 20, 4, std::bit_cast<uint32_t>(7190.0f)},
      {"last cell y", 9677052 + 24, 4, std::bit_cast<uint32_t>(4790.0f)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.size == 4 ? le32(file, row.at) : file[row.at], row.want);
  }
  EXPECT_EQ(std::string(file.begin() + 13720, file.begin() + 13725), std::string("Gold\0", 5));
  EXPECT_EQ(std::string(file.begin() + 9677052, file.begin() + 9677060), "Undergro");
}

// One way a file can be damaged: what to write where, and the line it must print.
struct Damage {
  const char* name;
  size_t keep;  // bytes of the good file kept (longer: all)
  size_t at;    // where `bytes` go, when any
  Bytes bytes;
  const char* says;  // part of the one line printed
};

TEST_F(SaveFileTest, DamagedOrMissingFileChangesNothingButLoadFailed) {
  const auto f32 = [](float v) {
    const uint32_t b = std::bit_cast<uint32_t>(v);
    return Bytes{uint8_t(b), uint8_t(b >> 8), uint8_t(b >> 16), uint8_t(b >> 24)};
  };
  const size_t last_type = 9677052 + 8;
  const Damage damages[] = {
      {"one byte short", SAVE_FILE_BYTES - 1, 0, {}, "ends early"},
      {"cut in the header", 100, 0, {}, "ends early"},
      {"empty", 0, 0, {}, "ends early"},
      {"last cell of type 7", SAVE_FILE_BYTES, last_type, {7, 0, 0, 0}, "unknown block type 7"},
      {"first cell of type -1", SAVE_FILE_BYTES, 288, {255, 255, 255, 255}, "type -1"},
      {"x is NaN", SAVE_FILE_BYTES, 0, f32(std::nanf("")), "position"},
      {"y is infinite", SAVE_FILE_BYTES, 4, f32(std::numeric_limits<float>::infinity()),
       "position"},
      {"x is minus infinity", SAVE_FILE_BYTES, 0, f32(-std::numeric_limits<float>::infinity()),
       "position"},
      {"no file at all", SIZE_MAX, 0, {}, "No save found"},
  };
  World good;
  build_world(good, block_types_, 0);
  save(good, odd_player());
  const Bytes file = read_file(SAVE_FILE_NAME);
  World world;
  build_world(world, block_types_, 3);
  const std::vector<Block> before = world.cells;
  Player player;
  set_player_defaults(player);
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    Bytes bad(file.begin(), file.begin() + std::min(damage.keep, file.size()));
    std::copy(damage.bytes.begin(), damage.bytes.end(), bad.begin() + damage.at);
    fs::remove(SAVE_FILE_NAME);
    if (damage.keep != SIZE_MAX) write_file(SAVE_FILE_NAME, bad);
    const uint32_t version = world.version;
    Player after = player;
    const std::string said = load(world, after);
    EXPECT_NE(said.find(damage.says), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    // A file offered as the save is refused with the very line a load prints.
    if (damage.keep != SIZE_MAX) {
      EXPECT_EQ(check(), std::make_pair(false, said));
    }
    EXPECT_EQ(differing_cells(world, before), 0);
    EXPECT_EQ(world.version, version);
    Player want = player;
    want.load_failed = 1;
    expect_same_player(after, want);
  }
}

TEST_F(SaveFileTest, LongerFileIsReadForItsFirstBytesAndOfferedAsASaveIsTaken) {
  World saved;
  build_world(saved, block_types_, 0);
  save(saved, odd_player());
  Bytes file = read_file(SAVE_FILE_NAME);
  EXPECT_EQ(check(), std::make_pair(true, std::string()));
  file.insert(file.end(), 1000, 0xEE);  // what follows a save is never looked at
  write_file(SAVE_FILE_NAME, file);
  EXPECT_EQ(check(), std::make_pair(true, std::string()));
  World world;
  build_world(world, block_types_, 2);
  Player player;
  set_player_defaults(player);
  EXPECT_EQ(load(world, player), "Loaded the world!\n");
  EXPECT_EQ(differing_cells(world, saved.cells), 0);
  EXPECT_EQ(player.screen_w, 1680);
}

// Turns one setting of the file-system stand-in (tests/simulation/network_fs.cpp)
// on for as long as it lives; null leaves the real calls.
struct FileSystemSetting {
  FileSystemSetting(const char* name, const char* value) : name_(name) {
    if (value) setenv(name, value, 1);
  }
  ~FileSystemSetting() { unsetenv(name_); }
  const char* name_;
};

TEST_F(SaveFileTest, SavesClearKilledSavesLeftoversButNotAnotherCopysFileInProgress) {
  const LockCase cases[] = {
      {"local disk", nullptr, true},
      {"NFSv4: exclusive locks only for writers", "nfs4", true},
      {"NFSv3 without a lock service", "none", false},
  };
  for (const LockCase& c : cases) {
    SCOPED_TRACE(c.name);
    clear_here();
    check_leftovers_cleared(c);
  }
}

void SaveFileTest::check_leftovers_cleared(const LockCase& c) {
  World old_world, new_world;
  build_world(old_world, block_types_, 0);
  build_world(new_world, block_types_, 4);
  save(old_world, odd_player());
  const Bytes old_file = read_file(SAVE_FILE_NAME);
  // A copy killed mid-save left its half-written file; another copy is
  // writing its own right now and holds it locked.
  const std::string dead = temporary_name(SAVE_FILE_NAME, 0xdead);
  const std::string live = temporary_name(SAVE_FILE_NAME, 0x1234abcd);
  write_file(dead.c_str(), Bytes(4096, 1));
  write_file(live.c_str(), Bytes(4096, 2));
  const int live_fd = open(live.c_str(), O_RDWR);
  ASSERT_GE(live_fd, 0);
  ASSERT_EQ(flock(live_fd, LOCK_EX), 0);
  write_file("BrimdellSave.wld.notes", Bytes(10, 3));  // not a name a save makes

  EXPECT_EQ(read_file(SAVE_FILE_NAME), old_file) << "leftovers never replace the save";
  Player moved = odd_player();
  moved.x = 50.0f;
  {
    const FileSystemSetting locks("BRIMDELL_FS_LOCKS", c.setting);
    EXPECT_EQ(save(new_world, moved), "Saved the world!\n");
  }
  EXPECT_EQ(read_file(SAVE_FILE_NAME), save_bytes(new_world, moved));
  std::vector<std::string> kept{"BrimdellSave.wld", live, "BrimdellSave.wld.notes"};
  if (!c.clears_leftovers) kept.insert(kept.begin() + 1, dead);
  EXPECT_EQ(files_here(), kept);
  EXPECT_EQ(read_file(live.c_str()), Bytes(4096, 2));
  close(live_fd);
}

TEST_F(SaveFileTest, FolderThatCannotBeFlushedAfterTheRenameIsReportedAsSuch) {
  World old_world, new_world;
  build_world(old_world, block_types_, 0);
  build_world(new_world, block_types_, 4);
  save(old_world, odd_player());
  const FileSystemSetting sync("BRIMDELL_FS_DIR_SYNC", "eio");
  const std::string said = save(new_world, odd_player());
  EXPECT_EQ(said,
            "Saved the world, but its folder could not be flushed to the disk "
            "(Input/output error)\n");
  EXPECT_EQ(read_file(SAVE_FILE_NAME), save_bytes(new_world, odd_player()));
  EXPECT_EQ(files_here(), (std::vector<std::string>{SAVE_FILE_NAME}));
  bool replaced = false;
  EXPECT_EQ(write_save_file(SAVE_FILE_NAME, old_world.cells, odd_player(), &replaced), EIO);
  EXPECT_TRUE(replaced);
}

// The permissions a player may give the save, and whether that keeps it from a save.
struct ModeCase {
  const char* name;
  mode_t mode;
  bool kept;
};

TEST_F(SaveFileTest, SaveWithoutAnyWriteBitIsKeptWhoeverRunsTheGame) {
  World old_world, new_world;
  build_world(old_world, block_types_, 0);
  build_world(new_world, block_types_, 4);
  const Bytes old_save = save_bytes(old_world, odd_player());
  const Bytes new_save = save_bytes(new_world, odd_player());
  const ModeCase cases[] = {
      {"read-only for all", 0444, true},
      {"read-only for the owner alone", 0400, true},
      {"nobody may do anything", 0000, true},
      {"writable by the group alone", 0464, false},
  };
  for (const ModeCase& c : cases) {
    for (const bool through_link : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (through_link ? ", through a link" : ""));
      clear_here();
      const char* real = through_link ? "kept.wld" : SAVE_FILE_NAME;
      write_save_file(real, old_world.cells, odd_player());
      if (through_link) fs::create_symlink(real, SAVE_FILE_NAME);
      ASSERT_EQ(chmod(real, c.mode), 0);
      const std::string said = save(new_world, odd_player());
      struct stat info;
      ASSERT_EQ(stat(real, &info), 0);
      EXPECT_EQ(info.st_mode & 07777, c.mode) << "the player's permissions stay";
      if (c.kept) {
        EXPECT_EQ(said,
                  "Could not save the world (Permission denied); the previous save is kept\n");
        EXPECT_EQ(read_file(real), old_save);
      } else {
        EXPECT_EQ(said, "Saved the world!\n");
        EXPECT_EQ(read_file(real), new_save);
      }
      EXPECT_EQ(files_here().size(), through_link ? 2u : 1u) << "no temporary file stays";
    }
  }
}

// Opens a pipe for writing now and then, until told to stop: a load that
// waits on the pipe would otherwise wait for ever, so the test fails instead.
struct PipeWriter {
  explicit PipeWriter(const char* path)
      : thread([this, path] {
          while (!stop) {
            const int fd = open(path, O_WRONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
            usleep(20000);
          }
        }) {}
  ~PipeWriter() {
    stop = true;
    thread.join();
  }
  std::atomic<bool> stop{false};
  std::thread thread;
};

// Something other than a file holding the save's name, how to make it, and
// what the line must call it.
struct NotAFile {
  const char* name;
  void (*make)();
  const char* says;
};

TEST_F(SaveFileTest, LoadReadsOnlyARegularFileAndNeverWaits) {
  const NotAFile cases[] = {
      {"pipe", [] { mkfifo(SAVE_FILE_NAME, 0600); }, "a pipe"},
      {"link to a pipe",
       [] {
         mkfifo("pipe", 0600);
         fs::create_symlink("pipe", SAVE_FILE_NAME);
       },
       "a pipe"},
      {"folder", [] { fs::create_directory(SAVE_FILE_NAME); }, "a folder"},
      {"link to a device", [] { fs::create_symlink("/dev/zero", SAVE_FILE_NAME); }, "a device"},
      {"socket",
       [] {
         const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         strcpy(address.sun_path, SAVE_FILE_NAME);
         bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
         close(listener);
       },
       "The save is a socket, not a file"},
  };
  World world;
  build_world(world, block_types_, 3);
  const std::vector<Block> before = world.cells;
  Player player;
  set_player_defaults(player);
  for (const NotAFile& c : cases) {
    SCOPED_TRACE(c.name);
    clear_here();
    c.make();
    ASSERT_TRUE(fs::exists(fs::symlink_status(SAVE_FILE_NAME)));
    Player after = player;
    std::string said;
    {
      const PipeWriter writer(SAVE_FILE_NAME);
      said = load(world, after);
    }
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    EXPECT_NE(said.find("nothing was loaded"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(differing_cells(world, before), 0);
    Player want = player;
    want.load_failed = 1;
    expect_same_player(after, want);
  }
}

// True when `fd` would be closed in a program the game starts.
bool closes_on_exec(intptr_t fd) {
  return (fcntl(static_cast<int>(fd), F_GETFD) & FD_CLOEXEC) != 0;
}

TEST_F(SaveFileTest, NoDescriptorOfTheSaveReachesAProgramTheGameStarts) {
  World world;
  build_world(world, block_types_, 0);
  save(world, odd_player());
  FileReplacement file;
  ASSERT_EQ(begin_replacement(SAVE_FILE_NAME, file), 0);
  FILE* out = open_replacement_stream(file);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(closes_on_exec(file.dir));
  EXPECT_TRUE(closes_on_exec(file.file));
  EXPECT_TRUE(closes_on_exec(fileno(out)));
  fclose(out);
  abandon_replacement(file);
  FILE* in = nullptr;
  FileKind kind = FILE_OTHER;
  ASSERT_EQ(open_reading_stream(SAVE_FILE_NAME, in, kind), 0);
  EXPECT_TRUE(closes_on_exec(fileno(in)));
  fclose(in);
}

// A save whose name is a symbolic link: what the link points at, and what a save must do.
struct LinkCase {
  const char* name;
  const char* target;  // relative to the test's directory, or absolute
  bool saves;
};

TEST_F(SaveFileTest, SymbolicLinkStaysALinkAndItsFileIsReplacedInItsOwnDirectory) {
  World world;
  build_world(world, block_types_, 0);
  const Player player = odd_player();
  const Bytes expected = save_bytes(world, player);
  const LinkCase cases[] = {
      {"link to a save in another folder", "synced/world.wld", true},
      {"link to a link to a save", "hop", true},
      {"dangling link", "synced/nothing-here.wld", false},
      {"link into a folder nobody may write", "/proc/version", false},
      {"link to a folder", "synced", false},
      {"link to a pipe", "pipe", false},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all("synced");
    fs::remove("hop");
    fs::remove(SAVE_FILE_NAME);
    fs::create_directory("synced");
    write_file("synced/world.wld", Bytes(100, 7));
    fs::create_symlink("synced/world.wld", "hop");
    if (!fs::exists("pipe")) {
      ASSERT_EQ(mkfifo("pipe", 0600), 0);
    }
    fs::create_symlink(c.target, SAVE_FILE_NAME);
    const std::string said = save(world, player);
    EXPECT_TRUE(fs::is_symlink(SAVE_FILE_NAME));
    EXPECT_EQ(fs::read_symlink(SAVE_FILE_NAME), c.target);
    EXPECT_EQ(files_here("synced"), (std::vector<std::string>{"world.wld"}));
    if (c.saves) {
      EXPECT_EQ(said, "Saved the world!\n");
      EXPECT_EQ(read_file("synced/world.wld"), expected);
    } else {
      EXPECT_NE(said.find("Could not save the world"), std::string::npos) << said;
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
      EXPECT_EQ(read_file("synced/world.wld"), Bytes(100, 7));
    }
  }
}

TEST_F(SaveFileTest, FailedSaveSaysWhyAndKeepsWhatHoldsTheName) {
  World world;
  build_world(world, block_types_, 0);
  // Something that is no file already holds the save's name.
  ASSERT_TRUE(fs::create_directory(SAVE_FILE_NAME));
  const std::string said = save(world, odd_player());
  EXPECT_EQ(said.find("Saved the world!"), std::string::npos) << said;
  EXPECT_NE(said.find("Could not save the world"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_TRUE(fs::is_directory(SAVE_FILE_NAME));
  EXPECT_EQ(files_here(), (std::vector<std::string>{SAVE_FILE_NAME}));
}

TEST_F(SaveFileTest, FullDiskFailsTheWrite) {
  World world;
  build_world(world, block_types_, 0);
  FILE* full = fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  EXPECT_FALSE(write_save(full, world.cells, odd_player()));
  fclose(full);
}

// Saves `world` `rounds` times in a child process; its exit status is the
// number of saves that failed.
pid_t save_in_child(const World& world, const Player& player, int rounds) {
  const pid_t child = fork();
  if (child != 0) return child;
  int failed = 0;
  for (int i = 0; i < rounds; ++i)
    failed += write_save_file(SAVE_FILE_NAME, world.cells, player) != 0;
  _exit(failed);
}

// The child's exit status, or 128 + the signal that ended it; -1 while it
// still runs (with `wait` false) or when it is not our child.
int exit_status(pid_t child, bool wait = true) {
  int status = 0;
  if (waitpid(child, &status, wait ? 0 : WNOHANG) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Takes a write lease on `path` in a child process, as a file server does for
// a client that caches the file, and lets go `hold_ms` after the kernel tells
// it someone opens the file; exits 0 when it was told. `taken` is 0 once the
// lease is held, else the errno that refused it (the child has then ended).
pid_t hold_lease(const char* path, int hold_ms, int& taken) {
  int ready[2];
  taken = EIO;
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child != 0) {
    close(ready[1]);
    if (read(ready[0], &taken, sizeof taken) != sizeof taken) taken = EIO;
    close(ready[0]);
    return child;
  }
  sigset_t told;
  sigemptyset(&told);
  sigaddset(&told, SIGIO);  // the lease breaker's signal waits here until asked for
  sigprocmask(SIG_BLOCK, &told, nullptr);
  const int fd = open(path, O_RDONLY);
  int error = fd >= 0 && fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 0 : errno;
  if (write(ready[1], &error, sizeof error) != sizeof error || error != 0) _exit(2);
  const timespec limit{60, 0};
  if (sigtimedwait(&told, nullptr, &limit) != SIGIO) _exit(1);
  usleep(static_cast<useconds_t>(hold_ms) * 1000);
  fcntl(fd, F_SETLEASE, F_UNLCK);
  _exit(0);
}

TEST_F(SaveFileTest, LoadWaitsForAFileServersLeaseToBeLetGo) {
  World saved;
  build_world(saved, block_types_, 0);
  save(saved, odd_player());
  for (const char* proc : {static_cast<const char*>(nullptr), "none"}) {
    SCOPED_TRACE(proc ? "without /proc" : "with /proc");
    World world;
    build_world(world, block_types_, 3);
    int taken = 0;
    const pid_t holder = hold_lease(SAVE_FILE_NAME, 200, taken);
    ASSERT_GT(holder, 0);
    if (taken != 0) {
      exit_status(holder);
      GTEST_SKIP() << "no leases here: " << strerror(taken);
    }
    Player player;
    set_player_defaults(player);
    {
      const FileSystemSetting no_proc("BRIMDELL_FS_PROC", proc);
      EXPECT_EQ(load(world, player), "Loaded the world!\n");
    }
    EXPECT_EQ(differing_cells(world, saved.cells), 0);
    EXPECT_EQ(player.screen_w, 1680);
    EXPECT_EQ(exit_status(holder), 0) << "the lease holder was never asked to let go";
  }
}

TEST_F(SaveFileTest, TwoCopiesSavingAtOnceAlwaysLeaveOneWholeSave) {
  World a, b;
  build_world(a, block_types_, 0);
  build_world(b, block_types_, 5);
  Player pa = odd_player(), pb = odd_player();
  pb.x = 77.0f;
  const Bytes save_a = save_bytes(a, pa), save_b = save_bytes(b, pb);
  ASSERT_NE(save_a, save_b);
  const pid_t first = save_in_child(a, pa, 25);
  const pid_t second = save_in_child(b, pb, 25);
  // Read the save over and over while both write it: every read is one whole save.
  int first_status = -1, second_status = -1, torn = 0;
  while (first_status < 0 || second_status < 0) {
    if (first_status < 0) first_status = exit_status(first, false);
    if (second_status < 0) second_status = exit_status(second, false);
    const Bytes now = read_file(SAVE_FILE_NAME);
    if (now.empty()) continue;  // neither has finished its first save yet
    torn += now != save_a && now != save_b;
  }
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(first_status, 0) << "a save failed with nothing wrong with the disk";
  EXPECT_EQ(second_status, 0) << "a save failed with nothing wrong with the disk";
  const Bytes last = read_file(SAVE_FILE_NAME);
  EXPECT_TRUE(last == save_a || last == save_b);
  EXPECT_EQ(files_here(), (std::vector<std::string>{SAVE_FILE_NAME}));
}

TEST_F(SaveFileTest, CopyKilledMidSaveLeavesThePreviousWholeSave) {
  World a, b;
  build_world(a, block_types_, 0);
  build_world(b, block_types_, 5);
  const Player player = odd_player();
  const Bytes save_a = save_bytes(a, player), save_b = save_bytes(b, player);
  ASSERT_EQ(write_save_file(SAVE_FILE_NAME, a.cells, player), 0);
  int leftovers_seen = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    const pid_t child = save_in_child(b, player, 1000);
    usleep(static_cast<useconds_t>(3000 + 7000 * (round % 5)));
    kill(child, SIGKILL);
    ASSERT_EQ(exit_status(child), 128 + SIGKILL);
    const Bytes now = read_file(SAVE_FILE_NAME);
    EXPECT_TRUE(now == save_a || now == save_b);
    leftovers_seen += files_here().size() > 1;
  }
  // At most one leftover per killed save, and the next save clears them all.
  ASSERT_EQ(write_save_file(SAVE_FILE_NAME, a.cells, player), 0);
  EXPECT_EQ(read_file(SAVE_FILE_NAME), save_a);
  EXPECT_EQ(files_here(), (std::vector<std::string>{SAVE_FILE_NAME}));
  EXPECT_GT(leftovers_seen, 0) << "no kill landed inside a save, so this showed nothing";
}

}  // namespace
