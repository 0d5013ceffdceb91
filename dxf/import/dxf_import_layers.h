// The layer table of a DXF import, built from the parsed LAYER records.
#pragma once

namespace kv {

struct DxfImportSession;

// Two passes over the LAYER records in file order: layers, the name map, state, linetype and
// colour first, then the source values (colour code, true-colour flag, lineweight, transparency,
// plot style) through one validated replacement of the table. Throws std::runtime_error
// "Invalid imported layer metadata" when the table refuses the records.
void importDxfLayers(DxfImportSession& session);

}  // namespace kv
