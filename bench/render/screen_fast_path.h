// The fast screen painters against the frame's former road through the shared renderer: the
// ratios the screen frame benchmark prints after its run.
#pragma once

#include "bench/support/run_time_reporter.h"

namespace kv::bench {

void reportFastPathRatios(const RunTimeReporter& reporter);

}  // namespace kv::bench
