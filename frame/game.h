// The game proper: the world, the threads, the 60 Hz event loop and shutdown.
#pragma once

#include <atomic>
#include <cstdint>

#include "frame/system.h"
#include "simulation/save_writer.h"
#include "world/block.h"
#include "world/world.h"

// What the main routine owns for the whole run besides the frame's objects.
struct GameState {
  BlockTypes block_types;               // built once, read by every thread
  World world;                          // written by the main thread under world.guard
  std::atomic<uint32_t> tick_count{0};  // player steps; written by the main thread, read by enemies
  int32_t jump_end = 0;                 // the player's jump tick; main thread only
  SaveWriter saves;                     // writes Save clicks off the event loop
};

// Builds the block types and generates or loads the world. Main thread.
void build_world(FrameState& frame, GameState& game);

// Starts the timer, then the render thread, then the enemy threads. Main thread.
void start_threads(FrameState& frame, GameState& game);

// Receives and dispatches events until the game window is closed. Main thread.
void run_event_loop(FrameState& frame, GameState& game);

// Lets a save being written finish, stops and joins the enemies, then the
// renderer, and releases the library objects in order. Main thread.
void shut_down(FrameState& frame, GameState& game);
