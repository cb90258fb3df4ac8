// The game as the Debian package installs it, started by the command its menu
// entry names: it plays and saves in the player's data directory, with the
// font linked from fonts-liberation2. tests/package/run installs the package,
// runs this with BRIMDELL_PLAYER_HOME set to a fresh HOME, and purges it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/desktop_entry.h"
#include "e2e/harness.h"

namespace fs = std::filesystem;

TEST(Package, MenuEntryPlaysAndSavesInThePlayersHome) {
  const char* home = getenv("BRIMDELL_PLAYER_HOME");
  ASSERT_TRUE(home && *home) << "BRIMDELL_PLAYER_HOME names the player's fresh HOME";
  const std::vector<std::string> command = desktop_exec("/usr/share/applications/brimdell.desktop");
  ASSERT_EQ(command, std::vector<std::string>{"/usr/games/brimdell"});

  GameRun run;
  StartOptions options;
  options.with_font = false;  // the launcher links the system's font
  options.env = {std::string("HOME=") + home, "XDG_DATA_HOME=", "BRIMDELL_GAME=" + command[0]};
  ASSERT_TRUE(start_game(run, options));
  const Window game = start_new_world(run);
  ASSERT_NE(game, 0u) << run.output;
  click(run, game, 1360, 890, 1);  // the HUD's Save button
  EXPECT_TRUE(wait_for_output(run, "Saved the world!")) << run.output;
  close_window(run, game);
  EXPECT_EQ(wait_exit(run), 0) << run.output;
  finish_game(run);

  const std::string player_dir = std::string(home) + "/.local/share/brimdell";
  std::error_code error;
  EXPECT_EQ(fs::file_size(player_dir + "/BrimdellSave.wld", error), 9677080u);
  EXPECT_EQ(fs::read_symlink(player_dir + "/data/arial.ttf", error),
            "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
}
