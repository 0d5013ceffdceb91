// The bridge's conversion: a DXF file read with the DXF loader the import uses, turned into the
// drawing the DWG writer writes. What R2000 cannot carry is refused, naming it, before anything
// is written.
#pragma once

#include <filesystem>
#include <string>

#include "dwg/writer/dwg_drawing.h"

namespace kv::dwg {

// Fills drawing from the DXF file. False with one line in reason when the file cannot be read
// or holds something the writer cannot carry ("DWG export cannot carry OLE2FRAME entities").
bool readDxfForDwg(const std::filesystem::path& dxf, Drawing& drawing, std::string* reason);

// readDxfForDwg, then writeDwgR2000File.
bool convertDxfToDwg(const std::filesystem::path& dxf, const std::filesystem::path& dwg,
                     std::string* reason);

}  // namespace kv::dwg
