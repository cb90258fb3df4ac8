// The save writer's thread and its hand-over with the main thread.
#include "simulation/save_writer.h"

#include <chrono>

#include "simulation/save_file.h"
#include "simulation/worker_wake.h"

namespace {

// True when nothing is left for the writer; called with the guard held.
bool all_written(const SaveWriter& writer) { return !writer.waiting && !writer.writing; }

// The writer's body: takes the waiting save, writes it outside the lock,
// and ends once stopped with nothing left to write.
void run_save_writer(SaveWriter& writer) {
  name_worker_thread("saver");
  // The first click's copy goes into memory touched here, off the event loop.
  auto first = std::make_unique<SaveSnapshot>();
  first->cells.resize(WORLD_CELLS);
  // Encoding and writing 9 MB takes tens of milliseconds of a core; on two
  // cores that would hold up frames, so the writer gets only what play leaves.
  lower_thread_priority();
  std::unique_lock lock(writer.guard);
  if (!writer.spare) writer.spare = std::move(first);
  for (;;) {
    writer.changed.wait(lock, [&] { return writer.waiting || writer.stopping; });
    if (!writer.waiting) return;
    std::unique_ptr<SaveSnapshot> save = std::move(writer.waiting);
    writer.writing = true;
    lock.unlock();
    save_cells(save->cells, save->player);
    lock.lock();
    if (!writer.spare) writer.spare = std::move(save);
    writer.writing = false;
    writer.changed.notify_all();
  }
}

}  // namespace

void start_save_writer(SaveWriter& writer) {
  writer.thread = std::thread(run_save_writer, std::ref(writer));
}

void queue_save(SaveWriter& writer, const World& world, const Player& player) {
  std::unique_ptr<SaveSnapshot> save;
  {
    std::lock_guard lock(writer.guard);
    save = std::move(writer.spare);
  }
  if (!save) save = std::make_unique<SaveSnapshot>();
  // The copy is made outside the lock: the main thread alone changes the
  // world, and the writer never waits on it.
  save->player = player;
  save->cells.assign(world.cells.begin(), world.cells.end());
  std::lock_guard lock(writer.guard);
  // A save still waiting is folded into this newer one; its copy is kept for reuse.
  if (writer.waiting && !writer.spare) writer.spare = std::move(writer.waiting);
  writer.waiting = std::move(save);
  writer.changed.notify_all();
}

void wait_for_saves(SaveWriter& writer) {
  std::unique_lock lock(writer.guard);
  writer.changed.wait(lock, [&] { return all_written(writer); });
}

bool wait_for_saves_for(SaveWriter& writer, double seconds) {
  std::unique_lock lock(writer.guard);
  return writer.changed.wait_for(lock, std::chrono::duration<double>(seconds),
                                 [&] { return all_written(writer); });
}

void stop_save_writer(SaveWriter& writer) {
  if (!writer.thread.joinable()) return;
  {
    std::lock_guard lock(writer.guard);
    writer.stopping = true;
    writer.changed.notify_all();
  }
  writer.thread.join();
}
