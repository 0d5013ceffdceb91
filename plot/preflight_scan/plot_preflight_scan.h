// The plot preflight of a document: its plotted geometry turned into strokes and contours,
// reviewed under the office rules, with what the scan could not visit reported.
#pragma once

#include "plot/preflight/plot_preflight_types.h"

namespace kv {

class Document;

// Reason texts of what the scan leaves out, in their order of precedence.
inline constexpr std::string_view kPreflightNotScannedReason = "BLOCK/XREF/lazy DWG not scanned";
inline constexpr std::string_view kPreflightHatchReason = "Surface/hatch coverage incomplete";
inline constexpr std::string_view kPreflightCtbOffReason =
    "CTB disabled: device hairline thickness unknown";

// Uses the rules file at plotPreflightRulesPath when it parses, else the built-in rules. The
// document is only read.
PlotPreflightReview loadPlotPreflightReview(const Document& document,
                                            const PlotPreflightOptions& options);

}  // namespace kv
