// The heads-up display: the strip along the bottom 50 pixels of the screen with
// the position, the four counts, the selected kind and the Load and Save buttons.
#pragma once

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>

#include <cstdint>

#include "presentation/image_sheet.h"
#include "simulation/player.h"
#include "world/block.h"

constexpr int HUD_LINE_COUNT = 6;  // position x, position y, Dirt, Grass, Stone, Gold
// A position line runs to 52 characters when a damaged save puts the player
// near the float's limit ("Player X: -3402...440.0"); counts stay within 21.
constexpr int HUD_TEXT_SIZE = 64;

// A point on the screen in screen pixels, ready to hand to the library.
struct HudPoint {
  float x;
  float y;
};

// Formats information line `line` (0..5, in drawing order) for `player` into
// `text`, never writing past it. Pure; any thread.
void format_hud_line(const Player& player, int line, char (&text)[HUD_TEXT_SIZE]);

// Where information line `line` starts (left-aligned) on a screen screen_h
// pixels high. Pure; any thread.
HudPoint hud_line_position(int line, int32_t screen_h);

// The HUD strip's height at the bottom of the screen; its bar fills the top
// 10 pixels of it.
constexpr int32_t HUD_STRIP_H = 50;

// The selection marker for `selected` (1 Dirt .. 4 Gold): sets the kind whose
// image marks it and where. False, and nothing set, for any other value. Pure.
bool find_hud_marker(int32_t selected, int32_t screen_h, int32_t& block_type, HudPoint& at);

// Draws the strip onto the calling thread's target: bar (its top-left corner
// HUD_STRIP_H above the bottom; none when hud_bar_image is null), six lines,
// marker, Load then Save with black centred labels, laid out by the player's
// screen_w x screen_h. The marker and buttons on `sheet` are drawn from it
// (the bar, as wide as the screen, never is). Changes no record.
// Render thread (or any thread that owns the target).
void draw_hud(const Player& player, const BlockTypes& block_types, ALLEGRO_FONT* font,
              ALLEGRO_BITMAP* button_image, ALLEGRO_BITMAP* hud_bar_image,
              const ImageSheet* sheet = nullptr);
