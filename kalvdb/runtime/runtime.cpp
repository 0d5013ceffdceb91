/*
 * Runs one function on several threads at once, using pool threads that stay alive between runs.
 * run starts the threads still lacking, queues indices 1 to count - 1, executes index 0 itself and
 * then sleeps on a shared counter until the queued calls are done. workerLoop takes tasks from the
 * front of the queue. poolMutex_ guards the thread list and queueMutex_ the queue, and neither is
 * held while a task runs.
 */
#include "kalvdb/runtime/runtime.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <stdexcept>

namespace kalvdb::detail {
namespace {

std::uint32_t hardwareCapacity() {
  const unsigned threads = std::thread::hardware_concurrency();
  return std::min<std::uint32_t>(std::max(threads, 1u), kMaxRuntimeCapacity);
}

}  // namespace

Runtime::Runtime() : capacity_(hardwareCapacity()) {
  scratch_.resize(capacity_);
  busy_.assign(capacity_, false);
  // The calling thread is itself one of the workers, so 8 hardware threads need at most 7 pool
  // threads.
  workers_.reserve(capacity_ - 1);
}

Runtime::~Runtime() {
  for (std::jthread& worker : workers_)
    worker.request_stop();
  workAvailable_.notify_all();
}

std::shared_ptr<Runtime> Runtime::instance() {
  static std::shared_ptr<Runtime> runtime = std::make_shared<Runtime>();
  return runtime;
}

std::size_t Runtime::workerCount() {
  std::lock_guard lock(poolMutex_);
  return workers_.size();
}

void Runtime::run(std::uint32_t count, const std::function<void(std::uint32_t)>& fn) {
  if (count <= 1) {
    fn(0);
    return;
  }
  if (count > capacity_) throw std::invalid_argument("worker count exceeds runtime capacity");
  {
    std::lock_guard lock(poolMutex_);
    while (workers_.size() < count - 1) {
      workers_.emplace_back([this](std::stop_token stop) { workerLoop(stop); });
    }
  }
  // The last pool task touches the counter after its decrement, possibly after the caller saw
  // zero and returned, so the run's shared state lives as long as any task refers to it.
  struct RunControl {
    explicit RunControl(std::uint64_t tasks) : remainingTasks(tasks) {}
    std::atomic<std::uint64_t> remainingTasks;
    std::mutex errorMutex;
    std::exception_ptr error;
  };
  const auto control = std::make_shared<RunControl>(count - 1);
  const auto task = [&fn](RunControl& run, std::uint32_t index) {
    try {
      fn(index);
    } catch (...) {
      std::lock_guard lock(run.errorMutex);
      if (!run.error) run.error = std::current_exception();
    }
  };
  const auto queuedTask = [task](const std::shared_ptr<RunControl>& run, std::uint32_t index) {
    task(*run, index);
    // fetch_sub returns the value before the decrement, so 1 marks the last task. task catches
    // whatever fn throws, so a failing call is still counted down.
    if (run->remainingTasks.fetch_sub(1) == 1) run->remainingTasks.notify_all();
  };
  std::uint32_t next = 1;
  try {
    for (; next < count; ++next) {
      std::function<void()> callable = [queuedTask, control, next] { queuedTask(control, next); };
      {
        std::lock_guard lock(queueMutex_);
        tasks_.push_back(std::move(callable));
      }
      workAvailable_.notify_one();
    }
  } catch (...) {
    // Queuing failed (memory): the indices not handed out run here instead.
    for (; next < count; ++next)
      queuedTask(control, next);
  }
  task(*control, 0);
  std::atomic<std::uint64_t>& remaining = control->remainingTasks;
  for (std::uint64_t left = remaining.load(); left != 0; left = remaining.load()) {
    // Returns at once if the counter no longer equals left, so a decrement between load and wait
    // is not missed. Leaving run earlier would let queued tasks call fn, which they hold by
    // reference, after it is gone.
    remaining.wait(left);
  }
  if (control->error) std::rethrow_exception(control->error);
}

void Runtime::workerLoop(std::stop_token stop) {
  while (!stop.stop_requested()) {
    std::unique_lock lock(queueMutex_);
    workAvailable_.wait(lock, stop, [this] { return !tasks_.empty(); });
    if (tasks_.empty()) return;  // stop requested with nothing left to run
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
  }
}

}  // namespace kalvdb::detail
