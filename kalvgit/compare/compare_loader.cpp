// The compare loader's start, cancel, result hand-over and worker loop.
#include "kalvgit/compare/compare_loader.h"

#include <exception>
#include <functional>
#include <system_error>
#include <thread>

namespace kv::kalvgit {

// The state sits behind a shared pointer because the detached worker may still be using it after
// the loader is gone.
AsyncCompareLoader::AsyncCompareLoader(CompareServices services)
    : shared_(std::make_shared<Shared>(std::move(services))) {}

// Does not wait for the worker, which keeps its own reference to the shared state and ends by
// itself.
AsyncCompareLoader::~AsyncCompareLoader() {
  cancel();
}

void AsyncCompareLoader::start(std::filesystem::path root, std::vector<std::string> tokens,
                               std::string drawingPath, double paneWidth, double paneHeight) {
  // A superseded outcome is destroyed outside the lock: its destructor removes folders.
  Finished dropped;
  {
    const std::lock_guard lock(shared_->mutex);
    // Raising the number makes a running compare count as cancelled, since its callback compares
    // against the number it started with.
    const std::uint64_t generation = ++shared_->generation;
    if (shared_->ready) dropped = std::move(shared_->finished);
    shared_->ready = false;
    // Replaces a request still waiting, so at most one is queued and the newest wins.
    shared_->pending = Request{std::move(root), std::move(tokens), std::move(drawingPath),
                               paneWidth,       paneHeight,        generation};
    shared_->hasPending = true;
    shared_->busy = true;
    // The running worker looks for a pending request before it ends, so it will pick this one up.
    if (shared_->running) return;
    try {
      // The mutex is held here and the worker's first step is to take it. The worker therefore
      // cannot clear running before it is set below, and startWorker must not run the body on this
      // thread before returning.
      std::function<void()> body = [shared = shared_] { worker(shared); };
      if (shared_->services.startWorker)
        shared_->services.startWorker(std::move(body));
      else
        std::thread(std::move(body)).detach();
      shared_->running = true;
    } catch (const std::system_error& error) {
      // Withdraws the request and leaves the error as a finished outcome, so the caller learns of
      // it through takeResult like any other failure.
      shared_->hasPending = false;
      shared_->pending = Request{};
      shared_->busy = false;
      shared_->finished = {
          CommandResult::failed(std::string("MVIEW worker error: ") + error.what()), nullptr};
      shared_->ready = true;
    }
  }
}

bool AsyncCompareLoader::isBusy() const {
  const std::lock_guard lock(shared_->mutex);
  return shared_->busy;
}

std::optional<AsyncCompareLoader::Finished> AsyncCompareLoader::takeResult() {
  const std::lock_guard lock(shared_->mutex);
  if (!shared_->ready) return std::nullopt;
  // Each outcome is handed out once; the next call returns nothing until another compare finishes.
  shared_->ready = false;
  return std::move(shared_->finished);
}

void AsyncCompareLoader::cancel() {
  // Declared before the lock guard and so destroyed after it: the mutex is free again when the
  // outcome's folders are removed.
  Finished dropped;
  const std::lock_guard lock(shared_->mutex);
  ++shared_->generation;
  shared_->hasPending = false;
  shared_->pending = Request{};
  if (shared_->ready) dropped = std::move(shared_->finished);
  shared_->ready = false;
  // busy drops at once though the worker may still be running towards its next checkpoint;
  // waitForWorkerEnd watches running instead.
  shared_->busy = false;
}

bool AsyncCompareLoader::waitForWorkerEnd(std::chrono::milliseconds timeout) {
  std::unique_lock lock(shared_->mutex);
  return shared_->idle.wait_for(lock, timeout, [&] { return !shared_->running; });
}

void AsyncCompareLoader::worker(std::shared_ptr<Shared> shared) {
  for (;;) {
    Request request;
    {
      const std::lock_guard lock(shared->mutex);
      // Looking for a request and clearing running happen under one lock. A concurrent start
      // either leaves its request in time to be found here or sees running false and starts a new
      // worker.
      if (!shared->hasPending) {
        shared->running = false;
        shared->idle.notify_all();
        return;
      }
      request = std::move(shared->pending);
      shared->hasPending = false;
    }
    const std::uint64_t generation = request.generation;
    const CancelCallback cancelled = [&shared, generation] {
      return shared->generation.load() != generation;
    };
    Finished outcome;
    // The compare runs without the lock, so the window can poll, cancel or start meanwhile. An
    // exception that left the thread function would end the program, hence both handlers.
    try {
      outcome.reply = loadMviewCompare(request.root.lexically_normal(), request.tokens,
                                       request.drawingPath, request.paneWidth, request.paneHeight,
                                       outcome.compare, cancelled, shared->services);
    } catch (const std::exception& error) {
      outcome.reply = CommandResult::failed(std::string("MVIEW worker error: ") + error.what());
    } catch (...) {
      outcome.reply = CommandResult::failed("MVIEW worker error: unknown exception");
    }
    {
      const std::lock_guard lock(shared->mutex);
      // A start or cancel may have come during the compare. If this was request 3 and the number
      // is now 4, the outcome is dropped and ready and busy are left to the newer call.
      if (shared->generation.load() == generation) {
        shared->finished = std::move(outcome);
        shared->ready = true;
        shared->busy = false;
      }
    }
    // A stale outcome is destroyed here, unlocked, which removes its folders.
  }
}

}  // namespace kv::kalvgit
