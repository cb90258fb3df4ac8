// End-to-end harness: starts the real game under the X server named by
// DISPLAY (Xvfb in tests), reads its console, sends real input through XTest,
// reads window geometry and pixels back from the server, and closes the
// window the way a window manager's close button does.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Pixel {
  uint8_t r, g, b;
  bool operator==(const Pixel&) const = default;
};

// A screenshot of one window, row-major RGB.
struct Image {
  int w = 0;
  int h = 0;
  std::vector<Pixel> pixels;
  Pixel at(int x, int y) const { return pixels[static_cast<size_t>(y) * w + x]; }
};

struct WindowGeometry {
  int x = 0, y = 0;    // root coordinates of the window's top-left corner
  int w = 0, h = 0;    // client size as the X server knows it
  bool framed = true;  // false when the window asked for no decorations
};

// One running game process and its X connection.
struct GameRun {
  pid_t pid = -1;
  int out_fd = -1;      // the game's stdout (stderr goes to stderr.txt in workdir)
  std::string output;   // everything read from it so far
  std::string workdir;  // its fresh working directory
  Display* x = nullptr;
  int exit_status = -1;  // set by wait_exit
  GameRun() = default;
  GameRun(const GameRun&) = delete;
  GameRun& operator=(const GameRun&) = delete;
  // A test that stops early (a failed assertion) still ends its game.
  ~GameRun();
};

struct StartOptions {
  bool with_font = true;         // put data/arial.ttf into the working directory
  std::string workdir;           // empty: a fresh temporary directory
  std::vector<std::string> env;  // extra NAME=value entries
  std::string display;           // X display for the game and the harness; empty: DISPLAY
  // The command line that starts the game, e.g. the Wine loader and the Windows
  // game's .exe; empty: build/brimdell, or the game named by BRIMDELL_GAME.
  std::vector<std::string> program;
};

// An X server of the test's own (Xvfb on a display number it picks itself),
// for tests that need a window manager of their own or that kill the server.
struct PrivateX {
  pid_t pid = -1;
  std::string name;  // ":N"
  PrivateX() = default;
  PrivateX(const PrivateX&) = delete;
  PrivateX& operator=(const PrivateX&) = delete;
  ~PrivateX();
};

// Every limit a wait below is given is what a quiet machine needs, and is
// stretched by this factor: a machine busy with other work can be several
// times slower, and a wait that is met ends at once however long its limit.
constexpr double WAIT_SLACK = 4;

// Starts Xvfb with one w x h 24-bit screen and waits until it takes
// connections. False when it does not come up within 10 s.
bool start_private_x(PrivateX& server, int w = 1920, int h = 1080);

// Stops the server if it still runs and reaps it.
void stop_private_x(PrivateX& server);

// Starts the game options.program names (by default build/brimdell, or the
// game named by BRIMDELL_GAME) in its working directory. Its pid is the
// process that prints the console and ends with the game's status. False when
// it cannot start.
bool start_game(GameRun& run, const StartOptions& options = {});

// Waits until the console output contains `text`. False on timeout or exit.
bool wait_for_output(GameRun& run, const std::string& text, double seconds = 10);

// Waits for a viewable window titled "Brimdell 0.69 - Quorple" of the given
// client size (0 x 0: any size), at the top level or inside a window
// manager's frame. Returns 0 on timeout.
Window wait_for_window(GameRun& run, int w = 0, int h = 0, double seconds = 10);

WindowGeometry window_geometry(GameRun& run, Window window);

// Moves the pointer to (x, y) in the window and presses and releases `button` (1 left, 2 middle, 3
// right).
void click(GameRun& run, Window window, int x, int y, int button = 1);

// Presses (down) or releases a key given by its X keysym, e.g. XK_Right, with the window focused.
void send_key(GameRun& run, Window window, unsigned long keysym, bool down);

// Presses and releases a key.
void tap_key(GameRun& run, Window window, unsigned long keysym);

// Reads the window's pixels from the server.
Image grab(GameRun& run, Window window);

// Polls `ready` (collecting the game's output meanwhile) until it holds or the
// limit passes. Its last answer.
bool wait_until(GameRun& run, const std::function<bool()>& ready, double seconds = 10);

// Grabs the window until `ready` holds for its picture or the limit passes,
// and returns the last picture: what the game shows after a start, a click or
// a key comes some frames later, and a busy machine draws those late.
Image wait_for_picture(GameRun& run, Window window,
                       const std::function<bool(const Image&)>& ready, double seconds = 10);

// Waits until the figure stands on grass at a 1440 x 900 window's middle
// height (its feet on screen row 470), as after a new world's first fall, and
// returns that picture (the last one on timeout).
Image wait_for_landing(GameRun& run, Window game, double seconds = 10);

// Waits until the figure's column has stayed the same for half a second, and
// returns it (-1 when no figure is drawn by the limit).
int wait_for_figure_at_rest(GameRun& run, Window game, double seconds = 10);

// Waits until the start menu is drawn (its grey New World and Load World
// buttons), by which time it reads the mouse. False on timeout.
bool wait_for_menu_drawn(GameRun& run, Window menu, double seconds = 10);

// Reads the whole screen, as a screenshot of the desktop does.
Image grab_screen(GameRun& run);

// Sends WM_DELETE_WINDOW, as a close button does.
void close_window(GameRun& run, Window window);

// Waits for the process to end and returns its exit status, or -1 (after
// killing it) on timeout. Collects the rest of the output.
int wait_exit(GameRun& run, double seconds = 15);

// Kills the game if it still runs, closes the X connection, removes the working directory.
void finish_game(GameRun& run);

// Sleeps for the given seconds while still collecting the game's output.
void pump(GameRun& run, double seconds);

// Clicks (x, y) in the drawn start menu until a game window of w x h opens
// (up to `seconds` a click; a menu that missed a click is clicked again) and
// the threads start. Returns the game window, or 0 on failure.
Window choose_in_menu(GameRun& run, Window menu, int x, int y, int w, int h, double seconds = 5.0);

// Waits for the start menu, clicks New World (any size already chosen stays)
// and waits for the game window of w x h (up to `seconds` a click) and for
// the threads to start. Returns the game window, or 0 on failure.
Window start_new_world(GameRun& run, int w = 1440, int h = 900, double seconds = 5.0);

// Lines of the output, in order.
std::vector<std::string> output_lines(const GameRun& run);

// Index of the first output line equal to `text` at or after line `from`, or -1.
int find_line(const GameRun& run, const std::string& text, int from = 0);

// How many output lines so far equal `text`.
int count_lines(const GameRun& run, const std::string& text);

// Waits until `count` output lines equal `text`. False on timeout.
bool wait_for_lines(GameRun& run, const std::string& text, int count, double seconds = 15);

// The lines start-up prints for a new world, in order (others may come between).
std::vector<std::string> start_up_lines();

// Waits until the render thread and the 25 enemy threads have reported in.
// False on timeout.
bool wait_for_thread_reports(GameRun& run, double seconds = 10);

// The first of `lines` that is not in the output after the ones before it, or
// empty when all of them are, in this order (others may come between).
std::string first_line_out_of_order(const GameRun& run, const std::vector<std::string>& lines);

// The output lines from the first one equal to `text` to the end; empty when none is.
std::vector<std::string> lines_from(const GameRun& run, const std::string& text);

// The leftmost screen column holding `colour` above the HUD's 50-pixel strip, or -1.
int leftmost_of(const Image& shot, Pixel colour);

// The screen column of the figure's left edge (the only teal above the HUD's
// strip), or -1.
int figure_x(const Image& shot);

// The screen column of the leftmost enemy's left edge (red above the HUD's strip), or -1.
int leftmost_enemy_x(const Image& shot);

// The last lines a clean shutdown prints, in order: enemies 0 to 24, the
// renderer, the farewell.
std::vector<std::string> shutdown_lines();

// The bytes of the save file in the game's working directory; empty when there is none.
std::vector<uint8_t> read_save_file(const GameRun& run);

// A fresh working directory holding `save` as the save file, for a game to
// load; empty when it cannot be made.
std::string workdir_with_save(const std::vector<uint8_t>& save);
