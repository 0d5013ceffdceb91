// The TextRender and NativeText lines the scene pass writes once a second while text
// statistics are switched on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "text/fonts/text_render_stats.h"

namespace kv::ui {

// "[Kalvenor TextRender] cand=... approxMiB=..." and a line feed: the counters, the hit rate in
// percent with one decimal (100.0 without lookups), the number of cached layouts and their
// estimated size in MiB with two decimals; numbers without the locale.
std::string textRenderLine(const TextRenderStats& stats, std::size_t cachedLayouts,
                           std::uint64_t cachedBytes);
// "[Kalvenor NativeText] cmapMissing=... fontInitFailures=..." and a line feed; empty when both
// counters are 0.
std::string nativeTextLine(const TextRenderStats& stats);

}  // namespace kv::ui
