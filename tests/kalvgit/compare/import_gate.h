// Holds a compare's importer until the test releases it, so a load can be caught running.
#pragma once

#include <condition_variable>
#include <mutex>

namespace kv::kalvgit::test {

// Holds the importer of one named drawing until released, and tells when it got there.
class ImportGate {
 public:
  void arriveAndWait() {
    std::unique_lock lock(mutex_);
    arrived_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
  }
  void waitForArrival() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return arrived_; });
  }
  void release() {
    const std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool arrived_ = false;
  bool released_ = false;
};

}  // namespace kv::kalvgit::test
