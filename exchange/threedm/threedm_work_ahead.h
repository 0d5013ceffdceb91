// Results handed out in order, each computed on a thread of its own while the one before it is
// in use: what the XY import does ahead of itself (curve samples, the lines of meshes), reading
// nothing the import writes.
#pragma once

#include <cstddef>
#include <functional>
#include <future>
#include <utility>

namespace kv {

template <typename Result>
class ThreeDmWorkAhead {
 public:
  // Starts on result 0. compute must be safe to run on another thread; the object waits for a
  // result still being computed when it is destroyed.
  ThreeDmWorkAhead(std::size_t count, std::function<Result(std::size_t)> compute)
      : count_(count), compute_(std::move(compute)) {
    startNext();
  }
  ThreeDmWorkAhead(const ThreeDmWorkAhead&) = delete;
  ThreeDmWorkAhead& operator=(const ThreeDmWorkAhead&) = delete;

  // Result k on the k-th call, rethrowing what its computation threw; starts on the one after.
  // Must not be called more often than count.
  Result next() {
    Result result = pending_.get();
    startNext();
    return result;
  }

 private:
  void startNext() {
    if (started_ == count_) return;
    // A result that cannot get a thread is computed when it is asked for, on the asking thread.
    pending_ = std::async(std::launch::async | std::launch::deferred,
                          [this, k = started_] { return compute_(k); });
    ++started_;
  }

  const std::size_t count_;
  std::size_t started_ = 0;
  const std::function<Result(std::size_t)> compute_;
  // Declared last, so that a computation still under way ends before what it reads goes.
  std::future<Result> pending_;
};

}  // namespace kv
