// The background upload of a spatial index grid to a compute device: one process-wide thread,
// at most one upload in flight, and a wait for callers that need the mirror in place.
#pragma once

#include <functional>
#include <stop_token>
#include <thread>

#include "core/store/geometry_store.h"

namespace kv {

// How the upload thread is started; the default makes a std::jthread that runs the body.
using CanvasUploadLauncher = std::function<std::jthread(std::function<void(std::stop_token)>)>;

// Starts the upload of job's batch on the process-wide thread unless an upload is in flight;
// false when one was. When the thread cannot be started the in-flight flag is cleared again
// and the thread facility's error propagates.
bool startCanvasUpload(GeometryStore::CanvasUploadJob job,
                       const CanvasUploadLauncher& launcher = {});

// True from a successful start until the upload thread's last step.
bool canvasUploadInFlight();

// Returns once the upload thread started last has finished (at once when there is none).
void waitForCanvasUpload();

}  // namespace kv
