// Classes of command names that the command start consults. Every test compares the canonical
// upper-case name exactly.
#pragma once

#include <string_view>

namespace kv {

// Needs the whole imported DWG graph as native geometry.
bool commandPromotesImportedDwg(std::string_view name);
// Edits selected objects; selected imported roots become native first.
bool commandEditsSelection(std::string_view name);
// Allowed while a BLOCKEDIT context is open.
bool commandAllowedInBlockEdit(std::string_view name);
// Starting one clears the document selection.
bool isSketchCommand(std::string_view name);
// The solar words the typed line answers in place; letter case matters.
bool isSolarCommandName(std::string_view name);

}  // namespace kv
