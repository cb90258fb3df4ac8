// The save writer's thread and its hand-over with the main thread.
#include "simulation/save_writer.h"

#include <chrono>

#include "simulation/save_file.h"
#include "simulation/worker_wake.h"

namespace {

using Clock = std::chrono::steady_clock;

// The writer's own pacing state, touched by the writer thread alone.
struct WriterPace {
  SaveWriter* writer;
  Clock::time_point slice_began;  // when the writing since the last rest began
};

// True when nothing is left for the writer; called with the guard held.
bool all_written(const SaveWriter& writer) { return !writer.waiting && !writer.writing; }

// True when a thread waits for the saves, so the writer must not rest;
// called with the guard held.
bool awaited(const SaveWriter& writer) { return writer.waiters > 0 || writer.stopping; }

// Called by write_save between slices: once a slice of writing has used up
// its time, rests until the rest is over or a thread starts waiting.
void rest_between_slices(void* context) {
  WriterPace& pace = *static_cast<WriterPace*>(context);
  SaveWriter& writer = *pace.writer;
  const std::chrono::duration<double> work = Clock::now() - pace.slice_began;
  if (work.count() < writer.pace_work_seconds) return;
  {
    std::unique_lock lock(writer.guard);
    writer.changed.wait_for(lock, std::chrono::duration<double>(writer.pace_rest_seconds),
                            [&] { return awaited(writer); });
  }
  pace.slice_began = Clock::now();
}

// Writes one save, pacing itself through write_save. Writer thread.
void write_paced(SaveWriter& writer, const SaveSnapshot& save) {
  WriterPace pace{&writer, Clock::now()};
  save_cells(save.cells, save.player, SavePace{rest_between_slices, &pace});
}

// Counts the calling thread among the waiters, so the writer stops resting;
// called with the guard held.
void begin_waiting(SaveWriter& writer) {
  ++writer.waiters;
  writer.changed.notify_all();
}

// The writer's body: takes the waiting save, writes it outside the lock,
// and ends once stopped with nothing left to write.
void run_save_writer(SaveWriter& writer) {
  name_worker_thread("saver");
  // The first click's copy goes into memory touched here, off the event loop.
  auto first = std::make_unique<SaveSnapshot>();
  first->cells.resize(WORLD_CELLS);
  std::unique_lock lock(writer.guard);
  if (!writer.spare) writer.spare = std::move(first);
  for (;;) {
    writer.changed.wait(lock, [&] { return writer.waiting || writer.stopping; });
    if (!writer.waiting) return;
    std::unique_ptr<SaveSnapshot> save = std::move(writer.waiting);
    writer.writing = true;
    lock.unlock();
    // Encoding and writing 9 MB takes tens of milliseconds of a core; in one
    // stretch that would hold up frames on two cores, so it goes in slices.
    write_paced(writer, *save);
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
  begin_waiting(writer);
  writer.changed.wait(lock, [&] { return all_written(writer); });
  --writer.waiters;
}

bool wait_for_saves_for(SaveWriter& writer, double seconds) {
  std::unique_lock lock(writer.guard);
  begin_waiting(writer);
  const bool written = writer.changed.wait_for(lock, std::chrono::duration<double>(seconds),
                                               [&] { return all_written(writer); });
  --writer.waiters;
  return written;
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
