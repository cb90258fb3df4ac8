// The Windows game under Wine: the prefix, the window manager and the command line.
#include "e2e/wine.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* WINE_FONT = "/usr/share/wine/fonts/tahoma.ttf";

// The first of `candidates` that exists, or the last one (an error names it).
std::string first_existing(const std::vector<std::string>& candidates) {
  for (const std::string& path : candidates)
    if (access(path.c_str(), X_OK) == 0) return path;
  return candidates.back();
}

// Debian's 64-bit loader, run directly: the /usr/bin/wine script would be one
// more process between the harness and the game.
std::string wine_loader() {
  return first_existing({"/usr/lib/wine/wine64", "/usr/bin/wine64", "/usr/bin/wine"});
}

std::string wine_server() {
  return first_existing({"/usr/lib/wine/wineserver", "/usr/bin/wineserver"});
}

// Runs `argv` with the prefix's environment and waits for it. True on status 0.
bool run_in_prefix(const WinePrefix& prefix, std::vector<std::string> argv) {
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    setenv("WINEPREFIX", prefix.path.c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);  // no Mono or Gecko to offer
    unsetenv("DISPLAY");                               // no window while the prefix is made
    std::vector<char*> words;
    for (std::string& word : argv) words.push_back(word.data());
    words.push_back(nullptr);
    execv(words[0], words.data());
    _exit(127);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// True once some client owns the window manager's selection on the screen.
bool managed(Display* x) { return XGetSelectionOwner(x, XInternAtom(x, "WM_S0", False)) != None; }

}  // namespace

std::string find_windows_game() {
  const char* named = getenv("BRIMDELL_WINDOWS_GAME");
  const std::string path =
      named && *named ? named : BRIMDELL_SOURCE_DIR "/build-windows/game/Brimdell.exe";
  std::error_code error;
  return fs::is_regular_file(path, error) ? path : "";
}

bool make_wine_prefix(WinePrefix& prefix, std::string& error) {
  char pattern[] = "/tmp/brimdell-wine-XXXXXX";
  if (!mkdtemp(pattern)) {
    error = "cannot make a folder for the Wine prefix";
    return false;
  }
  prefix.path = pattern;
  // wineboot returns before the server has written everything down; -w waits for that.
  if (!run_in_prefix(prefix, {wine_loader(), "wineboot", "-i"}) ||
      !run_in_prefix(prefix, {wine_server(), "-w"})) {
    error = "wineboot could not make a prefix in " + prefix.path + " with " + wine_loader();
    return false;
  }
  std::error_code failed;
  fs::copy_file(WINE_FONT, system_font_file(prefix), fs::copy_options::overwrite_existing, failed);
  if (failed) {
    error = std::string("cannot copy ") + WINE_FONT + " into the prefix: " + failed.message();
    return false;
  }
  return true;
}

void remove_wine_prefix(WinePrefix& prefix) {
  if (prefix.path.empty()) return;
  run_in_prefix(prefix, {wine_server(), "-k"});
  std::error_code ignored;
  fs::remove_all(prefix.path, ignored);
  prefix.path.clear();
}

WinePrefix::~WinePrefix() { remove_wine_prefix(*this); }

std::string system_font_file(const WinePrefix& prefix) {
  return prefix.path + "/drive_c/windows/Fonts/tahoma.ttf";
}

StartOptions under_wine(const WinePrefix& prefix, const std::string& exe,
                        const std::string& workdir, const std::string& display) {
  return {.with_font = true,
          .workdir = workdir,
          .env = {"WINEPREFIX=" + prefix.path, "WINEDEBUG=-all"},
          .display = display,
          .program = {wine_loader(), exe}};
}

bool start_window_manager(WindowManager& manager, const std::string& display) {
  manager.group = fork();
  if (manager.group == 0) {
    setpgid(0, 0);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    setenv("DISPLAY", display.c_str(), 1);
    execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (manager.group < 0) return false;
  setpgid(manager.group, manager.group);  // either side may run first
  Display* x = XOpenDisplay(display.c_str());
  if (!x) return false;
  bool ready = false;
  for (int i = 0; i < 400 * WAIT_SLACK && !ready; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ready = managed(x);
  }
  XCloseDisplay(x);
  return ready;
}

void stop_window_manager(WindowManager& manager) {
  if (manager.group <= 0) return;
  kill(-manager.group, SIGTERM);
  waitpid(manager.group, nullptr, 0);
  manager.group = -1;
}

WindowManager::~WindowManager() { stop_window_manager(*this); }

bool start_wine_desktop(PrivateX& server, WindowManager& manager, int w, int h,
                        std::string& error) {
  if (!start_private_x(server, w, h)) {
    error = "Xvfb did not start";
    return false;
  }
  if (!start_window_manager(manager, server.name)) {
    error = "openbox did not take the screen of " + server.name;
    return false;
  }
  setenv("DISPLAY", server.name.c_str(), 1);
  return true;
}

bool start_wine_session(WineSession& session, int w, int h, std::string& error) {
  return start_wine_desktop(session.server, session.manager, w, h, error) &&
         make_wine_prefix(session.prefix, error);
}
