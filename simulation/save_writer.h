// The save writer: a Save click copies the world and the player as they are
// at that moment, and a thread of its own writes the copy to the save file,
// so play goes on while the disk works.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "simulation/player.h"
#include "world/block.h"
#include "world/world.h"

// What one Save click saves.
struct SaveSnapshot {
  Player player;
  std::vector<Block> cells;
};

// The writer and the saves waiting for it. At most one save waits: a newer
// click replaces a waiting one, so the file gets the newest world and memory
// stays bounded however fast the player clicks. Written copies are kept for
// the next click: copying into memory already in use is several times faster
// than into fresh pages, and the copy is made on the event loop.
//
// The writer runs at the priority of play, so a thread waiting for it never
// waits behind a thread the scheduler puts last. While nobody waits it paces
// itself, resting after every `pace_work_seconds` of writing, so on two cores
// it never holds one long enough to delay a frame; once a thread waits for
// the saves (a Load, closing the game, a lost display) it writes flat out.
struct SaveWriter {
  std::mutex guard;                       // guards the five fields below
  std::condition_variable changed;        // signalled when any of them changes
  std::unique_ptr<SaveSnapshot> waiting;  // written by the main thread, taken by the writer
  std::unique_ptr<SaveSnapshot> spare;    // a copy to reuse; either thread puts or takes it
  bool writing = false;                   // written by the writer: a save is being written
  bool stopping = false;                  // written by the main thread at shutdown
  int waiters = 0;                        // threads waiting for the saves; each counts itself
  std::thread thread;                     // main thread starts and joins it
  // Pacing, in seconds; set before start_save_writer, then read by the writer alone.
  double pace_work_seconds = 0.002;  // writing between two rests
  double pace_rest_seconds = 0.003;  // one rest, cut short when a thread starts waiting
};

// Starts the writer thread. Main thread, before the event loop.
void start_save_writer(SaveWriter& writer);

// Copies the cells and the player for the writer, which writes them after
// any save it is writing now. Main thread (the only writer of the world).
void queue_save(SaveWriter& writer, const World& world, const Player& player);

// Blocks until no save is waiting or being written, so the file on disk is
// the newest save; the writer stops pacing itself meanwhile. Any thread.
void wait_for_saves(SaveWriter& writer);

// As wait_for_saves, but gives up after `seconds`; true when all were written.
bool wait_for_saves_for(SaveWriter& writer, double seconds);

// Lets the writer finish every save asked for (each prints its line), then
// ends and joins it. Main thread, at shutdown.
void stop_save_writer(SaveWriter& writer);
