// MAKE2D of the selection: each selected line, polyline, curve or surface stands as a prism of
// its solar height (bottom at 0, top at the height, vertical walls, caps on closed contours)
// and is projected through the Make2D core.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exchange/make2d/make2d_projection.h"

namespace kv {

class Document;

// The selection is the list of selected entity ids. Any refused entity fails the whole call
// before the document changes. True when lines were committed.
bool make2dFromSelection(Document& document, const std::vector<std::uint64_t>& selection,
                         const Make2DOptions& options, Make2DReport* report = nullptr,
                         std::string* error = nullptr);

}  // namespace kv
