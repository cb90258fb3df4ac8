// End-to-end harness: the real game in a child process, driven through the X server.
#include "e2e/harness.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace {

// Runs a game as a child process and plays the user's part: it collects stdout through a pipe and
// drives windows, pointer and keys over an X connection. GameRun carries the shared state, and
// start_game must fill it before the other calls use it. The waits poll against a monotonic clock
// and keep emptying the pipe meanwhile, so output gathers in run.output while pictures or windows
// are awaited. The line helpers then work on that text, and the picture helpers on pixels read
// from the root window. wait_exit collects the status, and finish_game releases what the run
// holds.
constexpr const char* GAME_TITLE = "Brimdell 0.69 - Quorple";

// Seconds on the steady clock, whose zero point is arbitrary: only differences mean anything. A
// change of the system time cannot stretch or cut a wait.
double now_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Reads whatever the game has printed so far without blocking.
void drain_output(GameRun& run) {
  // finish_game sets out_fd to -1, so draining a finished run does nothing.
  if (run.out_fd < 0) return;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(run.out_fd, buffer, sizeof buffer);
    // Zero is the end of the pipe and a negative result usually means nothing is there yet. Both
    // simply end this round; whether the game still lives is for process_running to say.
    if (n <= 0) return;
    // The search for CR LF below starts at the beginning of the whole output, so a pair split
    // between two reads is still joined once its LF arrives.
    run.output.append(buffer, static_cast<size_t>(n));
    // The Windows game's C runtime ends its console lines with CR LF; a line is a line.
    for (size_t at = run.output.find("\r\n"); at != std::string::npos;
         at = run.output.find("\r\n", at))
      run.output.erase(at, 1);
  }
}

// Polls the child without blocking, and reaps it on the first call after it ended. Its status can
// be fetched from the kernel just once, so it is stored in exit_status here, and pid becomes -1 so
// that later calls neither wait for nor signal a number the system may have given to another
// process.
bool process_running(GameRun& run) {
  if (run.pid <= 0) return false;
  int status = 0;
  const pid_t done = waitpid(run.pid, &status, WNOHANG);
  if (done == 0) return true;
  // A death by signal is reported as a shell does it: SIGSEGV, number 11, gives 128 + 11 = 139,
  // which keeps it apart from a small exit status.
  if (done == run.pid)
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.pid = -1;
  return false;
}

// Windows come and go while the harness looks at them (the menu closes, the
// game exits); a request about a window that has just gone is not a failure.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// A directory named by the caller is used as it is. Otherwise mkdtemp replaces the X's in the
// array with a unique ending, which is why the pattern is a writable local array. An empty result
// means failure. finish_game recognises the directories it may delete by this same prefix, so the
// two must change together.
std::string make_workdir(const StartOptions& options) {
  if (!options.workdir.empty()) return options.workdir;
  char pattern[] = "/tmp/brimdell-e2e-XXXXXX";
  return mkdtemp(pattern) ? pattern : "";
}

void place_font(const std::string& workdir) {
  std::filesystem::create_directories(workdir + "/data");
  // With an error code passed in, a link that already exists in a reused directory does not throw.
  std::error_code ignored;
  std::filesystem::create_symlink(BRIMDELL_SOURCE_DIR "/data/arial.ttf",
                                  workdir + "/data/arial.ttf", ignored);
}

// The window's WM_NAME as bytes, whatever its encoding (Allegro stores UTF-8).
std::string window_title(Display* x, Window window) {
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  std::string title;
  // The length is counted in 32-bit units, so up to 1024 bytes of title are read. For format 8 the
  // item count is the number of bytes, which assign needs because it is given a length and not a
  // terminated string.
  if (XGetWindowProperty(x, window, XA_WM_NAME, 0, 256, False, AnyPropertyType, &type, &format,
                         &items, &after, &data) == Success &&
      data && format == 8)
    title.assign(reinterpret_cast<const char*>(data), items);
  if (data) XFree(data);
  return title;
}

// Root coordinates of a point given relative to the window.
void to_root(Display* x, Window window, int wx, int wy, int& rx, int& ry) {
  Window child;
  XTranslateCoordinates(x, window, DefaultRootWindow(x), wx, wy, &rx, &ry, &child);
}

// Scales one colour channel to 0..255 for whatever depth the server uses. With mask 0xf800 the
// shift is 11 and the maximum 31, so a raw 31 becomes 255 and a raw 16 becomes 16 * 255 / 31 =
// 131. The early return for mask 0 is needed, since the shift loop looks for a set bit and would
// find none.
uint8_t channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const unsigned long value = (pixel & mask) >> shift;
  const unsigned long max = mask >> shift;
  return static_cast<uint8_t>(value * 255 / max);
}

}  // namespace

// Prepares everything the child needs before the fork: the directory, the font, the X connection
// and the pipe. A false result can leave some of these in run; finish_game, also called by the
// destructor, releases them.
bool start_game(GameRun& run, const StartOptions& options) {
  run.workdir = make_workdir(options);
  if (run.workdir.empty()) {
    perror("The harness could not make the game's working directory");
    return false;
  }
  if (options.with_font) place_font(run.workdir);
  // The handler is global to the test process. Xlib's default one would end the whole test program
  // on the first request about a vanished window.
  XSetErrorHandler(ignore_x_error);
  // A server busy with other clients can turn a connection away for a moment.
  const char* display = options.display.empty() ? nullptr : options.display.c_str();
  // 5 * 4 = 20 seconds at most, with a new attempt every 100 ms.
  const double end = now_seconds() + 5 * WAIT_SLACK;
  while (!(run.x = XOpenDisplay(display)) && now_seconds() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (!run.x) {
    fprintf(stderr, "The harness could not connect to the X server %s\n", XDisplayName(display));
    return false;
  }
  // Allegro writes the no-frame hint only when the _MOTIF_WM_HINTS atom exists,
  // as it does under any window manager; bare Xvfb has none, so make it here
  // (this connection stays open for the whole run, and with it the atom).
  XInternAtom(run.x, "_MOTIF_WM_HINTS", False);
  int fds[2];
  if (pipe(fds) != 0) {
    perror("The harness could not make a pipe for the game's output");
    return false;
  }
  run.pid = fork();
  if (run.pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    // The path is built from run.workdir before chdir, and stderr goes to a file of its own so
    // that the lines compared by the tests hold stdout alone.
    const int err = open((run.workdir + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, STDERR_FILENO);
    // The copies made by dup2 stay open; the original pipe ends are no longer needed in the child.
    close(fds[0]);
    close(fds[1]);
    // _exit leaves at once without running the exit handlers and stdio flushes copied from the
    // test process. Status 126 marks a directory that could not be entered, 127 below a program
    // that could not be started.
    if (chdir(run.workdir.c_str()) != 0) _exit(126);
    if (!options.display.empty()) setenv("DISPLAY", options.display.c_str(), 1);
    // putenv keeps the pointer it is given, hence the strdup. These entries come after the
    // display, so a DISPLAY=... entry in env wins over options.display.
    for (const std::string& entry : options.env) putenv(strdup(entry.c_str()));
    std::vector<std::string> program = options.program;
    if (program.empty()) {
      // BRIMDELL_GAME runs another build of the game (the ThreadSanitizer one) through the same
      // tests.
      const char* game = getenv("BRIMDELL_GAME");
      program = {game && *game ? game : BRIMDELL_EXE};
    }
    std::vector<char*> argv;
    // argv points into the strings of program, which must not change from here until execv. The
    // list must end with a null pointer.
    for (std::string& word : program) argv.push_back(word.data());
    argv.push_back(nullptr);
    // execv does not search PATH, and a relative name is resolved in the new working directory
    // because chdir has already happened.
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  run.out_fd = fds[0];
  // Without this, a read from a silent game would block inside drain_output and no wait could
  // notice that its limit had passed.
  fcntl(run.out_fd, F_SETFL, O_NONBLOCK);
  // A failed fork leaves pid at -1. A program that cannot be executed still counts as started here
  // and shows up later as exit status 127.
  return run.pid > 0;
}

// Drains before each 10 ms sleep and once more at the end. The body runs at least once, so even 0
// seconds costs one short sleep.
void pump(GameRun& run, double seconds) {
  const double end = now_seconds() + seconds;
  do {
    drain_output(run);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (now_seconds() < end);
  drain_output(run);
}

// The text may stand anywhere in the output, including in the part printed before the call. It
// need not be a whole line unless the caller adds the newline.
bool wait_for_output(GameRun& run, const std::string& text, double seconds) {
  const double end = now_seconds() + seconds * WAIT_SLACK;
  for (;;) {
    drain_output(run);
    if (run.output.find(text) != std::string::npos) return true;
    if (now_seconds() > end || !process_running(run)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The game may print the text and exit between the drain above and the process check, as it does
  // when no font is found. The pipe still holds those bytes, so they are read before answering.
  drain_output(run);
  return run.output.find(text) != std::string::npos;
}

namespace {

// The first viewable game window of w x h (0 x 0: any) among the children of
// `parent`, looking `depth` levels down: a window manager puts each client
// window inside a frame of its own.
Window find_game_window(Display* x, Window parent, int w, int h, int depth) {
  // A window can vanish between XQueryTree and the requests about it; those then fail and the
  // child is skipped. Windows that are not viewable are skipped with everything below them.
  Window root_return, parent_return, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(x, parent, &root_return, &parent_return, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(x, children[i], &attributes)) continue;
    if (attributes.map_state != IsViewable) continue;
    if (window_title(x, children[i]) == GAME_TITLE) {
      // The title is shared by the menu and the game window, so the size tells them apart: 640 x
      // 240 against, by default, 1440 x 900.
      if ((w == 0 && h == 0) || (attributes.width == w && attributes.height == h))
        found = children[i];
    } else if (depth > 1) {
      // Started with depth 3, this looks at the root's children, their children and one level
      // more, and then stops.
      found = find_game_window(x, children[i], w, h, depth - 1);
    }
  }
  if (children) XFree(children);
  return found;
}

Image grab_area(Display* x, int left, int top, int w, int h) {
  Image image;
  if (w <= 0 || h <= 0) return image;
  // The area must lie on the screen. The server refuses one that reaches outside, and the caller
  // then gets an empty Image with w = 0.
  XImage* shot = XGetImage(x, DefaultRootWindow(x), left, top, w, h, AllPlanes, ZPixmap);
  if (!shot) return image;
  image.w = w;
  image.h = h;
  image.pixels.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int px = 0; px < w; ++px) {
      const unsigned long p = XGetPixel(shot, px, y);
      // Row-major, matching Image::at: in a picture 640 wide, the point (216, 161) is element 161
      // * 640 + 216 = 103256.
      image.pixels[static_cast<size_t>(y) * w + px] = {
          channel(p, shot->red_mask), channel(p, shot->green_mask), channel(p, shot->blue_mask)};
    }
  }
  XDestroyImage(shot);
  return image;
}

}  // namespace

Window wait_for_window(GameRun& run, int w, int h, double seconds) {
  const double end = now_seconds() + seconds * WAIT_SLACK;
  while (now_seconds() < end) {
    drain_output(run);
    // The tree is searched afresh each time because window ids are not known in advance. The
    // default 10 seconds become 40 through WAIT_SLACK, and 0 reports that the limit passed.
    const Window found = find_game_window(run.x, DefaultRootWindow(run.x), w, h, 3);
    if (found) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

WindowGeometry window_geometry(GameRun& run, Window window) {
  WindowGeometry geometry;
  XWindowAttributes attributes;
  // A window that is gone gives a size of 0 x 0, which grab turns into an empty picture.
  if (!XGetWindowAttributes(run.x, window, &attributes)) return geometry;
  to_root(run.x, window, 0, 0, geometry.x, geometry.y);
  geometry.w = attributes.width;
  geometry.h = attributes.height;
  // A window without a frame says so in its Motif hints: decorations flag set, no decorations.
  Atom hints = XInternAtom(run.x, "_MOTIF_WM_HINTS", True);
  if (hints == None) return geometry;
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(run.x, window, hints, 0, 5, False, AnyPropertyType, &type, &format, &items,
                         &after, &data) == Success &&
      data && items >= 3) {
    // Xlib hands out format-32 properties as an array of long, even where long has 64 bits.
    // Element 0 holds the flags, whose bit 2 says that the decorations in element 2 are valid.
    const long* values = reinterpret_cast<const long*>(data);
    if ((values[0] & 2) && values[2] == 0) geometry.framed = false;
  }
  if (data) XFree(data);
  return geometry;
}

void click(GameRun& run, Window window, int x, int y, int button) {
  int rx, ry;
  to_root(run.x, window, x, y, rx, ry);
  // Screen -1 means the one the pointer is on, and CurrentTime is 0, here a delay of none. XSync
  // after each event sends it at once; otherwise it could sit in Xlib's buffer during the pause
  // that follows.
  XTestFakeMotionEvent(run.x, -1, rx, ry, CurrentTime);
  XSync(run.x, False);
  pump(run, 0.05);
  XTestFakeButtonEvent(run.x, button, True, CurrentTime);
  XSync(run.x, False);
  pump(run, 0.03);
  XTestFakeButtonEvent(run.x, button, False, CurrentTime);
  XSync(run.x, False);
  pump(run, 0.05);
}

// A press stays in force until a second call with down = false, so a test can hold a key while it
// pumps or takes pictures.
void send_key(GameRun& run, Window window, unsigned long keysym, bool down) {
  // Without a window manager keys go to the focused window; focus it first.
  XSetInputFocus(run.x, window, RevertToPointerRoot, CurrentTime);
  const KeyCode code = XKeysymToKeycode(run.x, keysym);
  XTestFakeKeyEvent(run.x, code, down ? True : False, CurrentTime);
  XSync(run.x, False);
  pump(run, 0.02);
}

// The key is down for at least the 20 ms pause in send_key plus 50 ms here.
void tap_key(GameRun& run, Window window, unsigned long keysym) {
  send_key(run, window, keysym, true);
  pump(run, 0.05);
  send_key(run, window, keysym, false);
}

Image grab(GameRun& run, Window window) {
  const WindowGeometry geometry = window_geometry(run, window);
  // Read from the root, as a screenshot of the screen does, clipped to the screen.
  const int screen_w = DisplayWidth(run.x, DefaultScreen(run.x));
  const int screen_h = DisplayHeight(run.x, DefaultScreen(run.x));
  // Cuts off what hangs over the right or bottom edge: a 1440 wide window at x = 600 on a 1920
  // wide screen gives 1920 - 600 = 1320 columns. The picture can therefore be smaller than the
  // window, and a window covering this one appears in it.
  return grab_area(run.x, geometry.x, geometry.y, std::min(geometry.w, screen_w - geometry.x),
                   std::min(geometry.h, screen_h - geometry.y));
}

bool wait_until(GameRun& run, const std::function<bool()>& ready, double seconds) {
  const double end = now_seconds() + seconds * WAIT_SLACK;
  for (;;) {
    if (ready()) return true;
    // Asks once more after the limit, so a condition that became true during the last pause still
    // counts.
    if (now_seconds() > end) return ready();
    pump(run, 0.05);
  }
}

// Also stops when the game has ended, since no new picture can come. The result is therefore not
// proof that ready held: callers test it again. It may be empty too, so a predicate has to check
// the size before it calls at().
Image wait_for_picture(GameRun& run, Window window,
                       const std::function<bool(const Image&)>& ready, double seconds) {
  Image shot;
  wait_until(
      run,
      [&] {
        shot = grab(run, window);
        return ready(shot) || !process_running(run);
      },
      seconds);
  return shot;
}

Image wait_for_landing(GameRun& run, Window game, double seconds) {
  static constexpr Pixel TEAL = {0, 125, 125}, GRASS = {0, 255, 0};
  return wait_for_picture(
      run, game,
      [](const Image& s) {
        const int x = figure_x(s);
        // The order matters: column and height are checked first, because at() does no bounds
        // check. Teal on row 469 with grass directly below on row 470 means the figure touches the
        // ground and is not still falling.
        return x >= 0 && s.h > 470 && s.at(x, 469) == TEAL && s.at(x, 470) == GRASS;
      },
      seconds);
}

int wait_for_figure_at_rest(GameRun& run, Window game, double seconds) {
  // Half a second without a step: a frame or two late is no rest.
  int last = -2;
  double since = 0;
  const Image shot = wait_for_picture(
      run, game,
      [&](const Image& s) {
        const int x = figure_x(s);
        if (x != last) since = now_seconds();
        last = x;
        // A missing figure keeps x at -1 and must not pass for one at rest. A figure first seen at
        // column 700 counts only after every picture for 0.5 s has shown 700.
        return x >= 0 && now_seconds() - since >= 0.5;
      },
      seconds);
  return figure_x(shot);
}

bool wait_for_menu_drawn(GameRun& run, Window menu, double seconds) {
  constexpr Pixel GREY = {165, 165, 165};
  const Image shot = wait_for_picture(
      run, menu,
      [&](const Image& s) { return s.w == 640 && s.at(216, 161) == GREY && s.at(341, 161) == GREY; },
      seconds);
  // Repeats the test on the returned picture, which may be the last one before a timeout or exit.
  // The width check also keeps at() away from an empty picture.
  return shot.w == 640 && shot.at(216, 161) == GREY && shot.at(341, 161) == GREY;
}

Image grab_screen(GameRun& run) {
  const int screen = DefaultScreen(run.x);
  return grab_area(run.x, 0, 0, DisplayWidth(run.x, screen), DisplayHeight(run.x, screen));
}

// This only asks; the game closes by itself some time later, so wait_exit normally follows.
void close_window(GameRun& run, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(run.x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(run.x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window,
  // here the game.
  XSendEvent(run.x, window, False, NoEventMask, &event);
  XSync(run.x, False);
}

int wait_exit(GameRun& run, double seconds) {
  const double end = now_seconds() + seconds * WAIT_SLACK;
  while (process_running(run)) {
    // Draining while waiting matters: a game that prints much during shutdown would otherwise
    // block on a full pipe and not exit.
    drain_output(run);
    if (now_seconds() > end) {
      kill(run.pid, SIGKILL);
      waitpid(run.pid, nullptr, 0);
      run.pid = -1;
      // Set explicitly because the killed child is reaped outside process_running.
      run.exit_status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  drain_output(run);
  // Still right when an earlier wait has already reaped the game, as process_running stored the
  // status then.
  return run.exit_status;
}

// May be called repeatedly, and is, when a test calls it and the destructor follows. Each handle
// is reset once released.
void finish_game(GameRun& run) {
  // The check is essential: kill with pid -1 would signal every process the user may signal.
  if (run.pid > 0) {
    kill(run.pid, SIGKILL);
    waitpid(run.pid, nullptr, 0);
    run.pid = -1;
  }
  if (run.out_fd >= 0) close(run.out_fd);
  run.out_fd = -1;
  if (run.x) XCloseDisplay(run.x);
  run.x = nullptr;
  // Deletes only directories with the harness's own prefix, so one supplied by a caller under
  // another name survives. Those from workdir_with_save carry the prefix and go too.
  if (!run.workdir.empty() && run.workdir.rfind("/tmp/brimdell-e2e-", 0) == 0) {
    std::error_code ignored;
    std::filesystem::remove_all(run.workdir, ignored);
  }
}

GameRun::~GameRun() { finish_game(*this); }

Window choose_in_menu(GameRun& run, Window menu, int x, int y, int w, int h, double seconds) {
  // A click before the buttons are drawn could be lost.
  if (!wait_for_menu_drawn(run, menu)) return 0;
  // On a loaded machine the menu can be mapped before it reads the mouse; a
  // click it missed leaves it waiting, so click again while it is still there.
  Window game = 0;
  for (int attempt = 0; attempt < 3 && !game; ++attempt) {
    // A menu that has closed must not be clicked again, as the click would land on whatever is
    // there now. The wait of 0.1 becomes 0.4 s.
    if (attempt > 0 && !wait_for_window(run, 640, 240, 0.1)) break;  // it took the click after all
    click(run, menu, x, y);
    game = wait_for_window(run, w, h, seconds);
  }
  // Gives a slow start one more full wait when the menu has gone or the third click has brought no
  // window yet.
  if (!game) game = wait_for_window(run, w, h, seconds);
  // The window alone is not enough; success also needs the line printed when the threads are
  // started.
  if (!game || !wait_for_output(run, "Threads, report in team!", seconds)) return 0;
  return game;
}

Window start_new_world(GameRun& run, int w, int h, double seconds) {
  const Window menu = wait_for_window(run, 640, 240);
  if (!menu) return 0;
  return choose_in_menu(run, menu, 255, 180, w, h, seconds);
}

// Text after the last newline is returned as a line as well, so while the game is running the last
// entry may be half printed.
std::vector<std::string> output_lines(const GameRun& run) {
  std::vector<std::string> lines;
  std::istringstream stream(run.output);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// Compares whole lines, unlike wait_for_output, which accepts part of one. A negative from counts
// as 0.
int find_line(const GameRun& run, const std::string& text, int from) {
  const std::vector<std::string> lines = output_lines(run);
  for (int i = std::max(from, 0); i < static_cast<int>(lines.size()); ++i)
    if (lines[i] == text) return i;
  return -1;
}

int count_lines(const GameRun& run, const std::string& text) {
  const std::vector<std::string> lines = output_lines(run);
  return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

bool wait_for_lines(GameRun& run, const std::string& text, int count, double seconds) {
  const double end = now_seconds() + seconds * WAIT_SLACK;
  while (now_seconds() < end) {
    if (count_lines(run, text) >= count) return true;
    pump(run, 0.05);
  }
  // A last count after the limit, for lines that arrived during the final pump.
  return count_lines(run, text) >= count;
}

std::vector<std::string> start_up_lines() {
  return {"Starting Brimdell 0.69! Please note that this is mainly a debug window.",
          "Initializing System",
          "Loading Font",
          "Initializing Event Sources",
          "Initializing Player",
          "Creating render thread...",
          "Rndr Test: 0",
          "Creating enemy threads...",
          "Loading Blocks",
          "Generating a New World",
          "Threads, report in team!"};
}

// The threads may report in any order, because each search covers the whole output. The limit
// applies to each message, not to all 26 together. The text after the number keeps #2 from
// matching #20.
bool wait_for_thread_reports(GameRun& run, double seconds) {
  if (!wait_for_output(run, "Render thread reporting in!", seconds)) return false;
  for (int i = 0; i < 25; ++i)
    if (!wait_for_output(run, "Enemy Thread #" + std::to_string(i) + " reporting in!", seconds))
      return false;
  return true;
}

std::string first_line_out_of_order(const GameRun& run, const std::vector<std::string>& lines) {
  int at = 0;
  for (const std::string& line : lines) {
    // Each search begins where the previous line was found. If "Loading Font" came only before
    // "Initializing System", it is not found from there on and is returned as the first offender.
    at = find_line(run, line, at);
    if (at < 0) return line;
  }
  return "";
}

std::vector<std::string> lines_from(const GameRun& run, const std::string& text) {
  const std::vector<std::string> lines = output_lines(run);
  const int first = find_line(run, text);
  if (first < 0) return {};
  return std::vector<std::string>(lines.begin() + first, lines.end());
}

// Goes column by column, so the first hit is the leftmost. Of 900 rows it reads 0 to 849. An empty
// picture gives -1.
int leftmost_of(const Image& shot, Pixel colour) {
  for (int x = 0; x < shot.w; ++x)
    for (int y = 0; y < shot.h - 50; ++y)
      if (shot.at(x, y) == colour) return x;
  return -1;
}

int figure_x(const Image& shot) { return leftmost_of(shot, {0, 125, 125}); }

int leftmost_enemy_x(const Image& shot) { return leftmost_of(shot, {255, 0, 0}); }

// 29 lines: the opening one, 25 enemies and three closing ones. They are compared for equality, so
// the spelling must be the game's own, with "thread" in lower case here but "Thread" in the
// start-up reports.
std::vector<std::string> shutdown_lines() {
  std::vector<std::string> lines = {"Stopping threads"};
  for (int i = 0; i < 25; ++i)
    lines.push_back("Enemy thread #" + std::to_string(i) + ", shutting down!");
  lines.push_back("Stopping renderer");
  lines.push_back("Render thread, shutting down!");
  lines.push_back("Quitting, Thanks for playing!");
  return lines;
}

bool start_private_x(PrivateX& server, int w, int h) {
  // Xvfb picks a free display number itself and writes it to the pipe: other
  // servers come and go on this machine at the same time.
  int fds[2];
  if (pipe(fds) != 0) {
    perror("The harness could not make a pipe for the game's output");
    return false;
  }
  server.pid = fork();
  if (server.pid == 0) {
    close(fds[0]);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    // The pipe end stays open across execlp under the same number, so Xvfb can write to it.
    const std::string fd = std::to_string(fds[1]);
    const std::string screen = std::to_string(w) + "x" + std::to_string(h) + "x24";
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
           "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Needed for the end-of-pipe test below: while this process held a writing end, a server that
  // died early would not produce a read of 0.
  close(fds[1]);
  if (server.pid < 0) {
    close(fds[0]);
    return false;
  }
  std::string number;
  const double end = now_seconds() + 10 * WAIT_SLACK;
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  while (now_seconds() < end && number.find('\n') == std::string::npos) {
    char buffer[16];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n > 0) number.append(buffer, static_cast<size_t>(n));
    if (n == 0) break;  // the server ended before it was ready
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  close(fds[0]);
  // The number counts only once its newline has arrived, since a read may deliver part of it: "9"
  // could be the start of "99". On failure pid stays set, so stop_private_x can still end and reap
  // the child.
  if (number.find('\n') == std::string::npos) return false;
  server.name = ":" + number.substr(0, number.find('\n'));
  return true;
}

// Asks with SIGTERM first and kills after 5 seconds. The loop runs while waitpid returns 0, that
// is, while the server is alive, and the call that ends it has reaped the child.
void stop_private_x(PrivateX& server) {
  if (server.pid <= 0) return;
  kill(server.pid, SIGTERM);
  const double end = now_seconds() + 5;
  while (waitpid(server.pid, nullptr, WNOHANG) == 0) {
    if (now_seconds() > end) {
      kill(server.pid, SIGKILL);
      waitpid(server.pid, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  server.pid = -1;
}

// Locals are destroyed in reverse order, so a GameRun declared after its server closes its
// connection before the server stops.
PrivateX::~PrivateX() { stop_private_x(*this); }

// A missing file and one of zero length both give an empty vector. Call this before finish_game,
// which removes a temporary directory together with the save.
std::vector<uint8_t> read_save_file(const GameRun& run) {
  std::ifstream in(run.workdir + "/BrimdellSave.wld", std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The stream closes on return, before the caller can start a game there. Pass the result as
// StartOptions::workdir; an empty string there would mean a fresh directory without the save, so
// check it first.
std::string workdir_with_save(const std::vector<uint8_t>& save) {
  const std::string dir = make_workdir({});
  if (dir.empty()) return "";
  std::ofstream out(dir + "/BrimdellSave.wld", std::ios::binary);
  out.write(reinterpret_cast<const char*>(save.data()), static_cast<std::streamsize>(save.size()));
  return out ? dir : "";
}
