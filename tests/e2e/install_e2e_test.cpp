// The installed game: the launcher runs it in the player's own data directory,
// so its save file lands there and never in the (read-only) install tree; the
// menu entry starts the launcher from any prefix.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/desktop_entry.h"
#include "e2e/harness.h"

namespace fs = std::filesystem;

namespace {

std::string make_temp_dir(const std::string& stem) {
  std::string pattern = "/tmp/" + stem + "-XXXXXX";
  return mkdtemp(pattern.data()) ? pattern : "";
}

// The path in single quotes for the shell.
std::string shell_quote(const std::string& path) {
  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Every path under `root` with its size and modification time.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    struct stat info {};
    lstat(entry.path().c_str(), &info);
    files[entry.path()] = std::to_string(info.st_size) + "@" + std::to_string(info.st_mtime);
  }
  return files;
}

}  // namespace

// The prefix holds a space and a dollar sign, which the menu entry's Exec=
// must quote and escape; XDG_DATA_HOME is relative, which the launcher must
// ignore in favour of ~/.local/share.
TEST(Install, MenuEntryStartsTheGameFromAnyPrefixAndSavesInThePlayersDirectory) {
  const std::string prefix = make_temp_dir("brimdell $prefix");
  const std::string home = make_temp_dir("brimdell-home");
  ASSERT_FALSE(prefix.empty() || home.empty());
  const std::string install = "cmake --install " + shell_quote(BRIMDELL_BUILD_DIR) + " --prefix " +
                              shell_quote(prefix) + " >/dev/null";
  ASSERT_EQ(system(install.c_str()), 0);
  const std::string entry = prefix + "/share/applications/brimdell.desktop";
  EXPECT_EQ(system(("desktop-file-validate " + shell_quote(entry)).c_str()), 0);
  const std::string metainfo = prefix + "/share/metainfo/org.brimdell.brimdell.metainfo.xml";
  EXPECT_EQ(system(("appstreamcli validate --no-net " + shell_quote(metainfo)).c_str()), 0);
  EXPECT_TRUE(fs::is_regular_file(prefix + "/share/icons/hicolor/scalable/apps/brimdell.svg"));
  EXPECT_TRUE(fs::is_regular_file(prefix + "/share/man/man6/brimdell.6"));
  const std::vector<std::string> command = desktop_exec(entry);
  ASSERT_EQ(command, std::vector<std::string>{prefix + "/bin/brimdell"});
  ASSERT_EQ(system(("chmod -R a-w " + shell_quote(prefix)).c_str()), 0);
  const auto before = snapshot(prefix);

  GameRun run;
  StartOptions options;
  options.with_font = false;  // the launcher links the font itself
  options.env = {"HOME=" + home, "XDG_DATA_HOME=relative/data", "BRIMDELL_GAME=" + command[0]};
  ASSERT_TRUE(start_game(run, options));
  const Window game = start_new_world(run);
  ASSERT_NE(game, 0u) << run.output;
  click(run, game, 1360, 895, 1);  // the HUD's Save button
  EXPECT_TRUE(wait_for_output(run, "Saved the world!"));
  close_window(run, game);
  EXPECT_EQ(wait_exit(run), 0) << run.output;
  finish_game(run);

  const std::string player_dir = home + "/.local/share/brimdell";
  std::error_code error;
  EXPECT_EQ(fs::file_size(player_dir + "/BrimdellSave.wld", error), 9677080u);
  EXPECT_EQ(fs::canonical(player_dir + "/data/arial.ttf", error),
            fs::canonical(prefix + "/share/brimdell/arial.ttf"));
  EXPECT_EQ(snapshot(prefix), before);  // nothing written into the install tree

  system(("chmod -R u+w " + shell_quote(prefix)).c_str());
  fs::remove_all(prefix, error);
  fs::remove_all(home, error);
}
