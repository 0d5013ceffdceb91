// Runs MVIEW compares on one detached worker thread: the newest request wins, a cancel or a newer
// start makes the running compare stop at its next checkpoint, and the window polls for the
// finished outcome.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kalvgit/compare/mview_compare.h"

namespace kv::kalvgit {

class AsyncCompareLoader {
 public:
  struct Request {
    std::filesystem::path root;
    std::vector<std::string> tokens;  // "GITCOMPARE" first
    std::string drawingPath;          // the active drawing, portable and project-relative
    double paneWidth = 0.0;
    double paneHeight = 0.0;
    std::uint64_t generation = 0;
  };

  struct Finished {
    CommandResult reply;
    std::unique_ptr<CompareSnapshotFolders> compare;  // null unless the compare succeeded
  };

  // The state the loader and its worker share; it lives until both have let go.
  struct Shared {
    explicit Shared(CompareServices compareServices) : services(std::move(compareServices)) {}

    const CompareServices services;
    std::mutex mutex;
    std::condition_variable idle;  // signalled when the worker ends
    std::atomic<std::uint64_t> generation{0};
    Request pending;
    bool hasPending = false;
    Finished finished;
    bool ready = false;
    bool running = false;
    bool busy = false;
  };

  explicit AsyncCompareLoader(CompareServices services = defaultCompareServices());
  ~AsyncCompareLoader();
  AsyncCompareLoader(const AsyncCompareLoader&) = delete;
  AsyncCompareLoader& operator=(const AsyncCompareLoader&) = delete;

  // A worker that cannot be started leaves the failure "MVIEW worker error: " and the system's
  // text as the finished outcome.
  void start(std::filesystem::path root, std::vector<std::string> tokens, std::string drawingPath,
             double paneWidth, double paneHeight);
  bool isBusy() const;
  std::optional<Finished> takeResult();
  void cancel();
  // True once no worker runs, waiting at most timeout for a running one to end.
  bool waitForWorkerEnd(std::chrono::milliseconds timeout);

 private:
  static void worker(std::shared_ptr<Shared> shared);

  std::shared_ptr<Shared> shared_;
};

}  // namespace kv::kalvgit
