// What a save does with the native drawing compiled from lazy DWG content: it takes over the
// lazy document's layer state, linetype scales and reference graph before it is written, and
// the window's save then adopts it in place of the lazy content.
#pragma once

namespace kv {

class Document;

// Merges the lazy document's layer states into the compiled layer table by name, keeps the
// lazy document's current layer where the compiled one allows it, copies LTSCALE, CELTSCALE
// and the reference graph, and drops the imported-drawing attachments and the selection.
// Throws std::runtime_error("DWG compiled layer metadata invalid") when the merged table is
// refused; compiled is then partly merged and must be discarded.
void finishCompiledDrawing(const Document& lazy, Document& compiled);

// A copy of the lazy document whose store, block tree and layer table are the compiled ones,
// with no imported-DWG content, tracked edits, selection or BLOCKEDIT stack.
Document adoptCompiledDrawing(const Document& lazy, Document&& compiled);

}  // namespace kv
