// A registry of build threads, destroyed before the workspace at exit: it asks running
// builds to stop and joins them, so none runs during static teardown.
#include "kalvdb/text_store/internal/text_store_workers.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "kalvdb/sandbox/workspace_sandbox.h"

namespace kv::storage::internal {

namespace {

class WorkerRegistry {
 public:
  WorkerRegistry() {
    // Statics end in reverse order of construction: making the workspace first keeps it
    // alive until every worker has been joined.
    try {
      WorkspaceSandbox::instance();
    } catch (...) {
    }
  }

  ~WorkerRegistry() {
    stopping_ = true;
    std::lock_guard lock(mutex_);
    for (Worker& worker : workers_)
      worker.thread.join();
  }

  void start(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    reapFinished();
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({std::thread([work = std::move(work), done] {
                          work();
                          *done = true;
                        }),
                        done});
  }

  bool stopping() const { return stopping_; }

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void reapFinished() {
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (*it->done) {
        it->thread.join();
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::mutex mutex_;
  std::list<Worker> workers_;
  std::atomic<bool> stopping_{false};
};

WorkerRegistry& registry() {
  static WorkerRegistry workers;
  return workers;
}

}  // namespace

void startTextStoreWorker(std::function<void()> work) {
  registry().start(std::move(work));
}

bool textStoreWorkersStopping() {
  return registry().stopping();
}

}  // namespace kv::storage::internal
