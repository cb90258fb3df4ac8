// The start menu: where clicks land, what a choice does, which window it asks
// for, and what the screen looks like, drawn into a memory bitmap.
#include "frame/menu.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame/menu_layout.h"

namespace {

// The event is value-initialised, so every field not set here is zero. The button defaults to 1,
// the left one; rows that test other buttons pass 2 or 3.
ALLEGRO_EVENT mouse_down(int x, int y, unsigned button = 1) {
  ALLEGRO_EVENT event{};
  event.type = ALLEGRO_EVENT_MOUSE_BUTTON_DOWN;
  event.mouse.x = x;
  event.mouse.y = y;
  event.mouse.button = button;
  return event;
}

// Starts from a mouse event and swaps the type, so the coordinates stay in the mouse fields even
// for a key event. A handler that forgot to check the type would then see a click on a real
// button: 90, 70 is the centre of 1280x768.
ALLEGRO_EVENT of_type(ALLEGRO_EVENT_TYPE type, int x = 0, int y = 0) {
  ALLEGRO_EVENT event = mouse_down(x, y);
  event.type = type;
  return event;
}

// Value-initialised before the defaults are applied, so a field they leave alone is zero. The
// tables below count on a starting size of 1440 x 900 and no load request.
Player default_player() {
  Player player{};
  set_player_defaults(player);
  return player;
}

}  // namespace

// Borders belong to no button, so each area is open at both ends: with borders at x 50 and 130,
// the columns 51 to 129 count. Load World is the odd one, since its click area ends at 410 while
// its image goes on past that, and a click at 415 lands on the picture but chooses nothing.
TEST(MenuHitTest, OnlyTheInsideOfAClickAreaChoosesAButton) {
  struct Row {
    const char* name;
    int x, y;
    MenuButton expected;
  };
  const Row rows[] = {
      {"1280 centre", 90, 70, MENU_SIZE_1280},
      {"1280 just inside top-left", 51, 51, MENU_SIZE_1280},
      {"1280 just inside bottom-right", 129, 89, MENU_SIZE_1280},
      {"1280 left border", 50, 70, MENU_NO_BUTTON},
      {"1280 right border", 130, 70, MENU_NO_BUTTON},
      {"1280 top border", 90, 50, MENU_NO_BUTTON},
      {"1280 bottom border", 90, 90, MENU_NO_BUTTON},
      {"1440 centre", 240, 70, MENU_SIZE_1440},
      {"1680 centre", 390, 70, MENU_SIZE_1680},
      {"1680 right border", 430, 70, MENU_NO_BUTTON},
      {"Fullscreen centre", 540, 70, MENU_FULLSCREEN},
      {"Fullscreen just inside right", 579, 70, MENU_FULLSCREEN},
      {"New World centre", 255, 180, MENU_NEW_WORLD},
      {"New World left border", 215, 180, MENU_NO_BUTTON},
      {"New World right border", 295, 180, MENU_NO_BUTTON},
      {"New World top border", 255, 160, MENU_NO_BUTTON},
      {"New World bottom border", 255, 200, MENU_NO_BUTTON},
      {"Load World centre", 380, 180, MENU_LOAD_WORLD},
      {"Load World left border", 340, 180, MENU_NO_BUTTON},
      {"Load World last column that counts", 409, 180, MENU_LOAD_WORLD},
      {"Load World area ends at 410", 410, 180, MENU_NO_BUTTON},
      {"Load World image's last columns", 419, 180, MENU_NO_BUTTON},
      {"between two size buttons", 165, 70, MENU_NO_BUTTON},
      {"between the rows", 255, 120, MENU_NO_BUTTON},
      {"between the world buttons", 317, 180, MENU_NO_BUTTON},
      {"the menu's corner", 0, 0, MENU_NO_BUTTON},
      {"outside the menu", -90, -70, MENU_NO_BUTTON},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(menu_button_at(row.x, row.y), row.expected);
  }
}

// Feeds events to apply_menu_event one by one and compares everything they can leave behind: the
// outcome, the size kept in the player, the fullscreen flag and the load request.
TEST(MenuEvents, ClicksChooseTheSizeAndTheWorld) {
  struct Row {
    const char* name;
    std::vector<ALLEGRO_EVENT> events;  // applied in order until one ends the menu
    MenuOutcome outcome;
    // The size stored in the player afterwards, checked for every outcome, so a menu that stays
    // open or is closed must still hold the last size clicked.
    int32_t w, h;
    bool fullscreen;
    uint8_t load_requested;
  };
  // Size and fullscreen are kept apart. A fixed size clears the flag, while Fullscreen sets it and
  // leaves the size alone: 1680x1050 followed by Fullscreen ends as 1680 x 1050 with the flag on,
  // and the monitor's size is only put in by choose_game_screen.
  const Row rows[] = {
      {"New World with no size", {mouse_down(255, 180)}, MENU_LEAVES, 1440, 900, false, 0},
      {"1280x768 opens 1280 x 800",
       {mouse_down(90, 70), mouse_down(255, 180)},
       MENU_LEAVES,
       1280,
       800,
       false,
       0},
      {"1680x1050", {mouse_down(390, 70), mouse_down(255, 180)}, MENU_LEAVES, 1680, 1050, false, 0},
      {"Fullscreen then a fixed size",
       {mouse_down(540, 70), mouse_down(390, 70), mouse_down(255, 180)},
       MENU_LEAVES,
       1680,
       1050,
       false,
       0},
      {"a fixed size then Fullscreen keeps the size for now",
       {mouse_down(390, 70), mouse_down(540, 70), mouse_down(255, 180)},
       MENU_LEAVES,
       1680,
       1050,
       true,
       0},
      {"the last size counts",
       {mouse_down(90, 70), mouse_down(240, 70), mouse_down(255, 180)},
       MENU_LEAVES,
       1440,
       900,
       false,
       0},
      {"right click acts",
       {mouse_down(90, 70, 2), mouse_down(255, 180, 2)},
       MENU_LEAVES,
       1280,
       800,
       false,
       0},
      {"middle click acts",
       {mouse_down(90, 70, 3), mouse_down(380, 180, 3)},
       MENU_LEAVES,
       1280,
       800,
       false,
       1},
      {"Load World", {mouse_down(380, 180)}, MENU_LEAVES, 1440, 900, false, 1},
      {"Load World's dead columns", {mouse_down(415, 180)}, MENU_STAYS, 1440, 900, false, 0},
      {"a border chooses nothing",
       {mouse_down(50, 70), mouse_down(215, 180)},
       MENU_STAYS,
       1440,
       900,
       false,
       0},
      {"keys and mouse moves change nothing",
       {of_type(ALLEGRO_EVENT_KEY_DOWN, 90, 70), of_type(ALLEGRO_EVENT_MOUSE_AXES, 255, 180),
        of_type(ALLEGRO_EVENT_MOUSE_BUTTON_UP, 255, 180)},
       MENU_STAYS,
       1440,
       900,
       false,
       0},
      {"closing after a size",
       {mouse_down(90, 70), of_type(ALLEGRO_EVENT_DISPLAY_CLOSE)},
       MENU_CLOSED,
       1280,
       800,
       false,
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Player player = default_player();
    bool fullscreen = false;
    MenuOutcome outcome = MENU_STAYS;
    // Stops at the first outcome other than MENU_STAYS, so a row that expects MENU_STAYS has had
    // all of its events applied.
    for (const ALLEGRO_EVENT& event : row.events) {
      outcome = apply_menu_event(event, player, fullscreen);
      if (outcome != MENU_STAYS) break;
    }
    EXPECT_EQ(outcome, row.outcome);
    EXPECT_EQ(player.screen_w, row.w);
    EXPECT_EQ(player.screen_h, row.h);
    EXPECT_EQ(fullscreen, row.fullscreen);
    EXPECT_EQ(player.load_requested, row.load_requested);
  }
}

// The size is the difference of the monitor's corners, not its far corner: a monitor from 1920,
// 200 to 3200, 1224 gives 1280 x 1024. With no usable monitor, fullscreen falls back to a framed
// 1440 x 900 window.
TEST(MenuGameScreen, FullscreenIsAFramelessWindowExactlyTheMonitorsSize) {
  struct Row {
    const char* name;
    bool fullscreen, monitor_known;
    ALLEGRO_MONITOR_INFO monitor;  // x1, y1, x2, y2; x2 and y2 one past the last pixel
    GameScreen expected;
  };
  // The failed query still passes a plausible 1920 x 1080 rectangle, so the row passes only if
  // monitor_known is obeyed and the rectangle is ignored.
  const Row rows[] = {
      {"windowed keeps the chosen size", false, true, {0, 0, 1920, 1080}, {1680, 1050, false}},
      {"windowed ignores a failed query", false, false, {}, {1680, 1050, false}},
      {"monitor at the origin", true, true, {0, 0, 1920, 1080}, {1920, 1080, true}},
      {"second monitor's corner", true, true, {1920, 200, 3200, 1224}, {1280, 1024, true}},
      {"monitor query failed", true, false, {0, 0, 1920, 1080}, {1440, 900, false}},
      {"monitor with no area", true, true, {0, 0, 0, 0}, {1440, 900, false}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Player player = default_player();
    // Differs from the 1440 x 900 fallback on purpose, so a result shows whether the chosen size
    // or the fallback was used.
    player.screen_w = 1680;
    player.screen_h = 1050;
    const GameScreen got =
        choose_game_screen(player, row.fullscreen, row.monitor_known, row.monitor);
    EXPECT_EQ(got.w, row.expected.w);
    EXPECT_EQ(got.h, row.expected.h);
    EXPECT_EQ(got.frameless, row.expected.frameless);
  }
}

namespace {

struct Rgb {
  int r, g, b;
};

// Inclusive bounding box of some pixels; empty while right < left.
struct Box {
  // Starts inside out: left and top exceed any coordinate and right and bottom lie below all of
  // them, so the first pixel found sets all four sides through min and max.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool empty() const { return right < left; }
};

struct MenuPixels {
  std::vector<Rgb> pixels;  // row-major, MENU_W x MENU_H
  // No bounds check: x must be within 0 to MENU_W - 1 and y within 0 to MENU_H - 1.
  Rgb at(int x, int y) const { return pixels[y * MENU_W + x]; }
  // Bounding box of the pixels of [x0, x1) x [y0, y1) that `keep` accepts.
  template <typename Keep>
  Box find(int x0, int y0, int x1, int y1, Keep keep) const {
    // The search range leaves out x1 and y1, but the box returned includes its last pixel, so a
    // width is right - left + 1. If nothing matches, the box stays empty.
    Box box;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (keep(at(x, y)))
          box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
                 std::max(box.bottom, y)};
    return box;
  }
};

// Exactly the grey that draw_menu_pixels paints the button with. It is neither dark nor light by
// the tests below, so a label can be told from the image under it; their loose limits also let in
// some of the blended pixels at glyph edges.
bool is_grey(Rgb p) { return p.r == 165 && p.g == 165 && p.b == 165; }
bool is_black(Rgb p) { return p.r == 0 && p.g == 0 && p.b == 0; }
bool is_dark(Rgb p) { return p.r < 90 && p.g < 90 && p.b < 90; }
bool is_light(Rgb p) { return p.r > 200 && p.g > 200 && p.b > 200; }

// The game's fallback font, found beside the sources.
ALLEGRO_FONT* load_menu_font() {
  // Cuts the source path at its last "/tests/" to reach the project's root, so the font is found
  // only if __FILE__ contains that folder and resolves from where the test runs. Otherwise the
  // load gives null, which the caller asserts against.
  const std::string here = __FILE__;
  const std::string path = here.substr(0, here.rfind("/tests/")) + "/data/arial.ttf";
  return al_load_font(path.c_str(), 12, 0);
}

// Draws the menu into a memory bitmap painted magenta first, so anything the
// menu fails to cover shows, and reads it back. No window.
MenuPixels draw_menu_pixels(ALLEGRO_FONT* font) {
  // Must come before the bitmaps are created, because the flags apply to new bitmaps only. Memory
  // bitmaps need no display.
  al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
  ALLEGRO_BITMAP* screen = al_create_bitmap(MENU_W, MENU_H);
  ALLEGRO_BITMAP* button = al_create_bitmap(MENU_BUTTON_W, MENU_BUTTON_H);
  al_set_target_bitmap(button);
  al_clear_to_color(al_map_rgb(165, 165, 165));
  // draw_menu is given no destination and draws on the current target, so the screen has to be
  // made the target again after the button was painted.
  al_set_target_bitmap(screen);
  al_clear_to_color(al_map_rgb(255, 0, 255));
  draw_menu(button, font);
  MenuPixels out;
  for (int y = 0; y < MENU_H; ++y)
    for (int x = 0; x < MENU_W; ++x) {
      unsigned char r, g, b;
      al_unmap_rgb(al_get_pixel(screen, x, y), &r, &g, &b);
      // Pushed row by row, the order that MenuPixels::at relies on for its index.
      out.pixels.push_back({r, g, b});
    }
  // Lets go of the target first, so that no destroyed bitmap is left as the current one.
  al_set_target_bitmap(nullptr);
  al_destroy_bitmap(button);
  al_destroy_bitmap(screen);
  return out;
}

// Covers the whole image, not the click area, so Load World's dead columns count as button here.
bool in_button_image(int x, int y) {
  for (const MenuButtonPlace& b : MENU_BUTTONS)
    if (x >= b.x && x < b.x + MENU_BUTTON_W && y >= b.y && y < b.y + MENU_BUTTON_H) return true;
  return false;
}

// The two titles' lines, with room for the glyphs' height.
bool in_title_line(int y) { return (y >= 8 && y < 34) || (y >= 118 && y < 144); }

}  // namespace

// Works on one picture of the menu, in three passes: the background, the two titles, then each
// button with its label. Text positions have some slack because the glyphs' ink does not fill the
// box the font measures.
TEST(MenuScreen, ButtonsTitlesAndLabelsSitWhereTheMenuDrawsThem) {
  ASSERT_TRUE(al_init());
  ASSERT_TRUE(al_init_font_addon());
  ASSERT_TRUE(al_init_ttf_addon());
  ALLEGRO_FONT* font = load_menu_font();
  ASSERT_NE(font, nullptr);
  const MenuPixels menu = draw_menu_pixels(font);

  // The background is black everywhere but the buttons and the title lines.
  int stray = 0;
  // The magenta undercoat is not black, so a spot the menu never painted counts as stray too.
  // Title lines are left out across their full width.
  for (int y = 0; y < MENU_H; ++y)
    for (int x = 0; x < MENU_W; ++x)
      if (!in_button_image(x, y) && !in_title_line(y) && !is_black(menu.at(x, y))) ++stray;
  EXPECT_EQ(stray, 0) << "pixels outside the buttons that are not black";

  const struct {
    const char* text;
    int top;
  } titles[] = {{"Resolution Selection", 10}, {"New Game or Load?", 120}};
  for (const auto& title : titles) {
    SCOPED_TRACE(title.text);
    // Searches from 2 pixels above the drawing position to 24 below it, for example y 8 to 33 for
    // the title at 10, the same band that in_title_line exempts.
    const Box box = menu.find(0, title.top - 2, MENU_W, title.top + 24, is_light);
    ASSERT_FALSE(box.empty());
    EXPECT_NEAR((box.left + box.right) / 2.0, 320.0, 3.0);
    // The font's width is the text's advance, which can differ a little from the ink between the
    // outermost pixels; hence the 3 pixels of tolerance.
    EXPECT_NEAR(box.right - box.left + 1, al_get_text_width(font, title.text), 3);
    // Ink may start up to 6 pixels below the drawing position, as the font leaves room above its
    // glyphs, but never above it.
    EXPECT_GE(box.top, title.top);
    EXPECT_LE(box.top, title.top + 6);
  }

  for (const MenuButtonPlace& b : MENU_BUTTONS) {
    SCOPED_TRACE(b.label);
    // The whole image is there, its edge included (Load World's dead columns too).
    int edge_not_grey = 0;
    // Each pass adds the two opposite edges at once. Corners are counted by both loops, which does
    // no harm since only a total of zero passes.
    for (int x = b.x; x < b.x + MENU_BUTTON_W; ++x)
      edge_not_grey += !is_grey(menu.at(x, b.y)) + !is_grey(menu.at(x, b.y + MENU_BUTTON_H - 1));
    for (int y = b.y; y < b.y + MENU_BUTTON_H; ++y)
      edge_not_grey += !is_grey(menu.at(b.x, y)) + !is_grey(menu.at(b.x + MENU_BUTTON_W - 1, y));
    EXPECT_EQ(edge_not_grey, 0);
    // The label is drawn over the image, centred on it, 13 pixels down.
    const Box label = menu.find(b.x, b.y, b.x + MENU_BUTTON_W, b.y + MENU_BUTTON_H, is_dark);
    ASSERT_FALSE(label.empty());
    EXPECT_NEAR((label.left + label.right) / 2.0, b.x + 40.0, 3.0);
    EXPECT_NEAR(label.right - label.left + 1, al_get_text_width(font, b.label), 3);
    // The same 6 pixels of slack as for the titles, counted from 13 below the image's top: 13 to
    // 19.
    EXPECT_GE(label.top, b.y + 13);
    EXPECT_LE(label.top, b.y + 19);
  }
  al_destroy_font(font);
}
