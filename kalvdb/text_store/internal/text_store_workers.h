// The text-store build threads of the process: joinable, and stopped and joined at exit
// before the workspace they write into goes away.
#pragma once

#include <functional>

namespace kv::storage::internal {

// Starts work on a registered thread; throws std::system_error when it cannot.
void startTextStoreWorker(std::function<void()> work);

// True once the process is exiting; a running build gives up at its next row.
bool textStoreWorkersStopping();

}  // namespace kv::storage::internal
