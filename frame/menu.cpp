// The start menu's screen, its event loop and the hand-over from the menu
// display to the game display.
#include "frame/menu.h"

#include <cstdio>
#include <cstdlib>

#include "frame/menu_layout.h"
#include "frame/sys_display.h"
#include "presentation/sys_gl.h"

void draw_menu(ALLEGRO_BITMAP* menu_button_image, ALLEGRO_FONT* font) {
  const ALLEGRO_COLOR white = al_map_rgb(255, 255, 255);
  const ALLEGRO_COLOR black = al_map_rgb(0, 0, 0);
  al_clear_to_color(black);
  al_draw_text(font, white, MENU_W / 2, 10, ALLEGRO_ALIGN_CENTRE, "Resolution Selection");
  al_draw_text(font, white, MENU_W / 2, 120, ALLEGRO_ALIGN_CENTRE, "New Game or Load?");
  for (const MenuButtonPlace& b : MENU_BUTTONS) al_draw_bitmap(menu_button_image, b.x, b.y, 0);
  // Labels after every image, so no button is drawn over a label.
  for (const MenuButtonPlace& b : MENU_BUTTONS)
    al_draw_text(font, black, b.x + MENU_BUTTON_W / 2, b.y + MENU_LABEL_DROP_PX,
                 ALLEGRO_ALIGN_CENTRE, b.label);
  al_flip_display();
}

// Waits for events until the user chooses a world or closes the window,
// redrawing only when the queue has run dry so a burst of mouse moves costs
// one frame; an expose (the window system lost the menu's pixels) is such an
// event too. Main thread.
static MenuOutcome wait_for_choice(Player& player, bool& fullscreen, ALLEGRO_BITMAP* image,
                                   ALLEGRO_FONT* font, ALLEGRO_EVENT_QUEUE* queue) {
  ALLEGRO_EVENT event;
  al_wait_for_event(queue, &event);
  for (;;) {
    const MenuOutcome outcome = apply_menu_event(event, player, fullscreen);
    if (outcome != MENU_STAYS) return outcome;
    if (al_is_event_queue_empty(queue)) draw_menu(image, font);
    al_wait_for_event(queue, &event);
  }
}

// Makes the game display the choice asks for, current on this thread and
// heard by the queue. Ends the process when the display cannot be made.
static ALLEGRO_DISPLAY* open_game_display(Player& player, bool fullscreen, bool monitor_known,
                                          const ALLEGRO_MONITOR_INFO& monitor,
                                          ALLEGRO_EVENT_QUEUE* queue) {
  const GameScreen screen = choose_game_screen(player, fullscreen, monitor_known, monitor);
  if (fullscreen && !screen.frameless)
    printf("Could not read the monitor's size, opening %dx%d instead\n", screen.w, screen.h);
  player.screen_w = screen.w;
  player.screen_h = screen.h;
  // Full screen is a borderless window the monitor's size, not a display mode
  // change. Asked for as a full-screen window, so that window managers put it
  // at the monitor's corner above their panels instead of placing it like any
  // other window. The game display repaints every tick and needs no expose
  // events. OpenGL, as the menu's, for the terrain's framebuffer blit.
  const int window_flags = screen.frameless ? ALLEGRO_FULLSCREEN_WINDOW | ALLEGRO_NOFRAME : 0;
  al_set_new_display_flags(window_flags | ALLEGRO_OPENGL);
  ALLEGRO_DISPLAY* game_display = create_game_display(screen.w, screen.h);
  if (!game_display) {
    printf("Failed to create display!\n");
    exit(1);
  }
  watch_game_window(game_display);
  // A panel can leave less room than a window and its title bar need; the
  // full-screen window covers the panels and needs no such care.
  if (!screen.frameless) fit_window_to_free_area(game_display);
  al_register_event_source(queue, al_get_display_event_source(game_display));
  return game_display;
}

ALLEGRO_DISPLAY* run_menu(Player& player, ALLEGRO_FONT* font, ALLEGRO_DISPLAY* display,
                          ALLEGRO_EVENT_QUEUE* queue) {
  ALLEGRO_BITMAP* menu_button_image = al_create_bitmap(MENU_BUTTON_W, MENU_BUTTON_H);
  bool fullscreen = false;
  ALLEGRO_MONITOR_INFO monitor{};
  const bool monitor_known = al_get_monitor_info(0, &monitor);
  al_set_target_bitmap(menu_button_image);
  al_clear_to_color(al_map_rgb(165, 165, 165));
  al_set_target_bitmap(al_get_backbuffer(display));
  draw_menu(menu_button_image, font);
  if (wait_for_choice(player, fullscreen, menu_button_image, font, queue) == MENU_CLOSED) {
    printf("Quitting.\n");
    exit(1);
  }
  // Nothing draws the buttons after the menu; let the image go with its display.
  al_destroy_bitmap(menu_button_image);
  forget_game_window(display);
  al_destroy_display(display);
  return open_game_display(player, fullscreen, monitor_known, monitor, queue);
}
