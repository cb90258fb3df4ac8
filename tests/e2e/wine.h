// The Windows game under Wine, for its end-to-end tests and its benchmark:
// where the built .exe is, a Wine prefix of their own whose C:\Windows\Fonts
// holds Wine's Tahoma, a window manager (closing a Wine window goes through
// one), and the harness's options that start the .exe through the Wine loader.
#pragma once

#include <sys/types.h>

#include <string>

#include "e2e/harness.h"

// The built Windows game: $BRIMDELL_WINDOWS_GAME, else build-windows/game/Brimdell.exe
// in the source tree. Empty when that file does not exist.
std::string find_windows_game();

// A Wine prefix (its C: drive and registry) made for one run of the tests.
struct WinePrefix {
  std::string path;  // the folder WINEPREFIX names; removed with the prefix
  WinePrefix() = default;
  WinePrefix(const WinePrefix&) = delete;
  WinePrefix& operator=(const WinePrefix&) = delete;
  ~WinePrefix();
};

// Makes a fresh prefix under /tmp (about 15 s; Mono and Gecko are left out, so
// nothing asks to download them) and copies Wine's Tahoma from fonts-wine
// into its C:\Windows\Fonts. False, with the reason in `error`, on failure.
bool make_wine_prefix(WinePrefix& prefix, std::string& error);

// Stops the prefix's wine server and removes the folder.
void remove_wine_prefix(WinePrefix& prefix);

// Where the game finds its system font, C:\Windows\Fonts\tahoma.ttf, in the prefix.
std::string system_font_file(const WinePrefix& prefix);

// Options that start `exe` under Wine in `prefix`, on `display` (empty: DISPLAY),
// in `workdir` (empty: a fresh one). The game's pid is the Wine loader's, whose
// exit status is the game's.
StartOptions under_wine(const WinePrefix& prefix, const std::string& exe,
                        const std::string& workdir = "", const std::string& display = "");

// A window manager (openbox) on one X server, in a process group of its own.
struct WindowManager {
  pid_t group = -1;
  WindowManager() = default;
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  ~WindowManager();
};

// Starts openbox on `display` and waits until it manages the screen (owns
// WM_S0). False when that does not happen within 20 s.
bool start_window_manager(WindowManager& manager, const std::string& display);

// Stops the window manager if it runs.
void stop_window_manager(WindowManager& manager);

// An X server of its own with a window manager, where the Windows game's
// windows can be closed as a player closes them, named by DISPLAY from then
// on. False, with the reason in `error`, when either does not come up.
bool start_wine_desktop(PrivateX& server, WindowManager& manager, int w, int h, std::string& error);

// All the Windows game runs in under test: an X server of its own with a
// window manager, and a fresh Wine prefix; let go of in the reverse order.
struct WineSession {
  PrivateX server;
  WindowManager manager;
  WinePrefix prefix;
};

// Starts the w x h desktop and makes the prefix. False, with the reason in
// `error`, when either cannot be had.
bool start_wine_session(WineSession& session, int w, int h, std::string& error);
