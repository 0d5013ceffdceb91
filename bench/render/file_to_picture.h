// The outside peer of the screen frame benchmarks: a drawing written as DXF, then opened and
// turned into a picture by us (DXF import, fit to extents, first frame, PNG) and by LibreCAD's
// headless dxf2pdf, whose time less that of a one-entity file bounds its loading.
#pragma once

#include <string_view>

#include "document/document.h"

namespace kv::bench {

// Prints one line comparing both roads for doc, or why it was not measured. single is a
// drawing of one entity of the same kind, for LibreCAD's start-up baseline.
void compareFileToPicture(std::string_view label, const Document& doc, const Document& single);

}  // namespace kv::bench
