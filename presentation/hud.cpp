// The heads-up display. Layout is worked out in 64-bit integers, so a screen
// size from a damaged save can push the strip off the screen but never overflow.
#include "presentation/hud.h"

#include <cstdio>

namespace {

struct HudLineLayout {
  const char* format;
  int x;
  int above_bottom;  // the line's top is this many pixels above the screen's bottom
};

constexpr HudLineLayout LINE_LAYOUT[HUD_LINE_COUNT] = {
    {"Player X: %.1f", 10, 40}, {"Player Y: %.1f", 10, 20}, {"1) Dirt: %d", 150, 40},
    {"2) Grass: %d", 250, 40},  {"3) Stone: %d", 150, 20},  {"4) Gold: %d", 250, 20},
};

// Each marker sits 12 pixels left of its kind's line and 2 pixels below its top.
struct MarkerLayout {
  int32_t block_type;
  int x;
  int above_bottom;
};

constexpr MarkerLayout MARKER_LAYOUT[4] = {
    {BLOCK_DIRT, 138, 38}, {BLOCK_GRASS, 238, 38}, {BLOCK_STONE, 138, 18}, {BLOCK_GOLD, 238, 18}};

}  // namespace

// A screen position measured from the left edge and up from the bottom edge.
static HudPoint from_bottom(int64_t x, int64_t screen_h, int64_t above_bottom) {
  return {static_cast<float>(x), static_cast<float>(screen_h - above_bottom)};
}

void format_hud_line(const Player& player, int line, char (&text)[HUD_TEXT_SIZE]) {
  text[0] = '\0';
  if (line < 0 || line >= HUD_LINE_COUNT) return;
  const char* format = LINE_LAYOUT[line].format;
  const int32_t counts[4] = {player.dirt, player.grass, player.stone, player.gold};
  if (line < 2) {
    snprintf(text, sizeof text, format, static_cast<double>(line == 0 ? player.x : player.y));
  } else {
    snprintf(text, sizeof text, format, counts[line - 2]);
  }
}

HudPoint hud_line_position(int line, int32_t screen_h) {
  if (line < 0 || line >= HUD_LINE_COUNT) return {0, 0};
  return from_bottom(LINE_LAYOUT[line].x, screen_h, LINE_LAYOUT[line].above_bottom);
}

bool find_hud_marker(int32_t selected, int32_t screen_h, int32_t& block_type, HudPoint& at) {
  // Four separate tests, as the strip has always made them.
  for (int choice = 1; choice <= 4; ++choice) {
    if (selected != choice) continue;
    const MarkerLayout& marker = MARKER_LAYOUT[choice - 1];
    block_type = marker.block_type;
    at = from_bottom(marker.x, screen_h, marker.above_bottom);
    return true;
  }
  return false;
}

// Draws a bitmap when there is one; an image not made yet is simply not drawn.
static void draw_image(ALLEGRO_BITMAP* image, HudPoint at) {
  if (image) al_draw_bitmap(image, at.x, at.y, 0);
}

// The six information lines, each formatted and drawn before the next.
static void draw_hud_lines(const Player& player, ALLEGRO_FONT* font) {
  char text[HUD_TEXT_SIZE];
  for (int line = 0; line < HUD_LINE_COUNT; ++line) {
    format_hud_line(player, line, text);
    const HudPoint at = hud_line_position(line, player.screen_h);
    al_draw_text(font, al_map_rgb(255, 255, 255), at.x, at.y, ALLEGRO_ALIGN_LEFT, text);
  }
}

// One button: its image (only its top 25 pixels reach the screen), then its
// label centred on the button's middle column.
static void draw_button(const Player& player, ALLEGRO_FONT* font, ALLEGRO_BITMAP* button_image,
                        int64_t left_of_right_edge, const char* label) {
  const int64_t w = player.screen_w;
  const int64_t h = player.screen_h;
  draw_image(button_image,
             {static_cast<float>(w - left_of_right_edge), static_cast<float>(h - 25)});
  if (!font) return;
  al_draw_text(font, al_map_rgb(0, 0, 0), static_cast<float>(w - left_of_right_edge + 20),
               static_cast<float>(h - 20), ALLEGRO_ALIGN_CENTRE, label);
}

void draw_hud(const Player& player, const BlockTypes& block_types, ALLEGRO_FONT* font,
              ALLEGRO_BITMAP* button_image, ALLEGRO_BITMAP* hud_bar_image,
              const ImageSheet* sheet) {
  button_image = sheet_image(sheet, button_image);
  draw_image(hud_bar_image, from_bottom(0, player.screen_h, HUD_STRIP_H));
  if (font) draw_hud_lines(player, font);
  int32_t marker_type = BLOCK_NULL;
  HudPoint marker_at{};
  if (find_hud_marker(player.selected, player.screen_h, marker_type, marker_at)) {
    draw_image(sheet_image(sheet, block_types[marker_type].image), marker_at);
  }
  draw_button(player, font, button_image, 40, "Load");
  draw_button(player, font, button_image, 100, "Save");
}
