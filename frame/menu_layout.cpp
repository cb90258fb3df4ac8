// The start menu's rules: where a click lands and what the choice asks for.
// No Allegro calls here.
#include "frame/menu_layout.h"

namespace {

struct FixedSize {
  int32_t w, h;
};

// Index = MenuButton. The first button reads "1280x768" but has always opened 1280 x 800.
constexpr FixedSize FIXED_SIZES[] = {{1280, 800}, {1440, 900}, {1680, 1050}};

// What the game opens when it cannot learn the monitor's size: its usual window.
constexpr GameScreen FALLBACK_SCREEN = {1440, 900, false};

}  // namespace

MenuButton menu_button_at(int x, int y) {
  for (int i = 0; i < MENU_BUTTON_COUNT; ++i) {
    const MenuButtonPlace& b = MENU_BUTTONS[i];
    // Strict on every side: a click on a border chooses nothing.
    if (x > b.x && x < b.click_right && y > b.y && y < b.y + MENU_BUTTON_H)
      return static_cast<MenuButton>(i);
  }
  return MENU_NO_BUTTON;
}

MenuOutcome apply_menu_event(ALLEGRO_EVENT event, Player& player, bool& fullscreen) {
  if (event.type == ALLEGRO_EVENT_DISPLAY_CLOSE) return MENU_CLOSED;
  if (event.type != ALLEGRO_EVENT_MOUSE_BUTTON_DOWN) return MENU_STAYS;
  // Whichever mouse button was pressed: the menu never looks at event.mouse.button.
  const MenuButton button = menu_button_at(event.mouse.x, event.mouse.y);
  switch (button) {
    case MENU_SIZE_1280:
    case MENU_SIZE_1440:
    case MENU_SIZE_1680:
      player.screen_w = FIXED_SIZES[button].w;
      player.screen_h = FIXED_SIZES[button].h;
      fullscreen = false;
      return MENU_STAYS;
    case MENU_FULLSCREEN: fullscreen = true; return MENU_STAYS;
    case MENU_LOAD_WORLD: player.load_requested = 1; return MENU_LEAVES;
    case MENU_NEW_WORLD: return MENU_LEAVES;
    default: return MENU_STAYS;
  }
}

GameScreen choose_game_screen(const Player& player, bool fullscreen, bool monitor_known,
                              const ALLEGRO_MONITOR_INFO& monitor) {
  if (!fullscreen) return GameScreen{player.screen_w, player.screen_h, false};
  // x2 and y2 lie one past the monitor's last pixel, so no + 1 here.
  const int64_t w = static_cast<int64_t>(monitor.x2) - monitor.x1;
  const int64_t h = static_cast<int64_t>(monitor.y2) - monitor.y1;
  if (!monitor_known || w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) return FALLBACK_SCREEN;
  return GameScreen{static_cast<int32_t>(w), static_cast<int32_t>(h), true};
}
