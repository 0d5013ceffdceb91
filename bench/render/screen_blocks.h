// Block instances and attached drawings on the screen's own painters against the same lines as
// plain entities and the plain-Cairo floor: the ratios the screen frame benchmark prints after
// its run.
#pragma once

#include "bench/support/run_time_reporter.h"

namespace kv::bench {

void reportBlockRatios(const RunTimeReporter& reporter);

}  // namespace kv::bench
