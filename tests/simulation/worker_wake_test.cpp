// The wake-up and stop protocol: one step per wake, wakes never lost, and a
// stop that always ends the worker whenever it comes.
#include "simulation/worker_wake.h"

#include <allegro5/allegro.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace {

struct TestWorker {
  TestWorker() = default;
  TestWorker(const TestWorker&) = delete;
  ~TestWorker() {
    if (wake.cond) al_destroy_cond(wake.cond);
    if (wake.mutex) al_destroy_mutex(wake.mutex);
  }
  WorkerWake wake{};
  std::atomic<int> steps{0};
  std::atomic<bool> hold_step{false};  // while set, a step waits before it ends
};

void* worker_body(ALLEGRO_THREAD* thread, void* raw) {
  TestWorker& worker = *static_cast<TestWorker*>(raw);
  uint64_t wakes_seen = 0;
  while (!al_get_thread_should_stop(thread)) {
    wait_for_wake(worker.wake, wakes_seen);
    while (worker.hold_step.load()) std::this_thread::yield();
    worker.steps.fetch_add(1);
  }
  return nullptr;
}

// Polls until the worker has taken `steps` steps; false after two seconds.
bool reaches_steps(const TestWorker& worker, int steps) {
  for (int i = 0; i < 2000 && worker.steps.load() < steps; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return worker.steps.load() >= steps;
}

class WorkerWakeTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(al_init()); }
};

}  // namespace

TEST_F(WorkerWakeTest, EachWakeWhileWaitingGivesOneStep) {
  TestWorker worker;
  ASSERT_TRUE(init_worker_wake(worker.wake));
  ALLEGRO_THREAD* thread = al_create_thread(worker_body, &worker);
  al_start_thread(thread);
  for (int step = 1; step <= 3; ++step) {
    wake_worker(worker.wake);
    ASSERT_TRUE(reaches_steps(worker, step));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(worker.steps.load(), 3);
  stop_worker(worker.wake, thread);
  EXPECT_EQ(worker.steps.load(), 4);  // the stop's wake-up takes one last step
}

TEST_F(WorkerWakeTest, WakesThatComeWhileBusyGiveOneStepNotMany) {
  TestWorker worker;
  ASSERT_TRUE(init_worker_wake(worker.wake));
  ALLEGRO_THREAD* thread = al_create_thread(worker_body, &worker);
  worker.hold_step = true;
  al_start_thread(thread);
  wake_worker(worker.wake);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (int i = 0; i < 3; ++i) wake_worker(worker.wake);
  worker.hold_step = false;
  ASSERT_TRUE(reaches_steps(worker, 2));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(worker.steps.load(), 2);
  stop_worker(worker.wake, thread);
}

TEST_F(WorkerWakeTest, StopAtAnyMomentEndsTheWorker) {
  // A hang here is the lost wake-up; the test's timeout catches it.
  std::mt19937 random(12345);
  for (int cycle = 0; cycle < 300; ++cycle) {
    TestWorker worker;
    ASSERT_TRUE(init_worker_wake(worker.wake));
    ALLEGRO_THREAD* thread = al_create_thread(worker_body, &worker);
    al_start_thread(thread);
    const int wakes = static_cast<int>(random() % 4);
    for (int i = 0; i < wakes; ++i) wake_worker(worker.wake);
    if (random() % 2) std::this_thread::sleep_for(std::chrono::microseconds(random() % 200));
    stop_worker(worker.wake, thread);
    EXPECT_LE(worker.steps.load(), wakes + 1);
  }
}
