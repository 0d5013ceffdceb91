// The scene pass benchmarks' ratios, printed after the screen frame program's runs.
#pragma once

#include "bench/support/run_time_reporter.h"

// The magnifier and split panes against one plain pass, and the shadow preview against its
// Cairo floor; runs that did not happen are left out.
void reportScenePassRatios(const kv::bench::RunTimeReporter& reporter);
