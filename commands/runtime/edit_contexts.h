// The block and reference edit contexts as commands see them, and the fine grid and snap of EXG
// while a block is being edited.
#pragma once

namespace kv {

class Document;

// Whether a BLOCKEDIT or XREFEDIT context is open; the commands that work on the whole drawing
// refuse to run inside one.
bool editContextOpen(const Document& document);

// Saves the grid snap spacing and both snap flags, then sets the spacing to 0.0001 and both
// flags on. Refused when precision is on already or no block is being edited.
bool enterBlockPrecision(Document& document);
// Restores what enterBlockPrecision saved, the spacing clamped to 1 .. 1e9. Refused when
// precision is off.
bool leaveBlockPrecision(Document& document);

}  // namespace kv
