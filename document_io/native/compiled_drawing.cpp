// Finishing and adopting the native drawing compiled from lazy DWG content.
#include "document_io/native/compiled_drawing.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "document/document.h"

namespace kv {

namespace {

// Works in two passes. The first carries the ordinary layer states over through the table's
// setters, the second copies the source fields onto a copy of the records. Layers are matched by
// name, because the two tables may number them differently; a name found in just one table is
// skipped and adds no layer.
void mergeLayerStates(const LayerTable& lazy, LayerTable& compiled) {
  const std::uint32_t current = compiled.currentLayerId();
  for (const LayerRecord& layer : lazy.records()) {
    const std::optional<std::uint32_t> id = compiled.findIdByName(layer.name);
    if (!id) continue;
    // Keeps the low 24 bits, so 0xFF112233 is handed on as 0x112233.
    compiled.setLayerColor(*id, layer.color & 0xFFFFFF);
    // The table itself refuses to turn off or freeze its current layer.
    if (*id != current || layer.isOn) compiled.setLayerOn(*id, layer.isOn);
    if (*id != current || !layer.isFrozen) compiled.setLayerFrozen(*id, layer.isFrozen);
    compiled.setLayerLocked(*id, layer.isLocked);
    compiled.setLayerPlottable(*id, layer.isPlottable);
    if (!layer.linetype.empty()) compiled.setLayerLinetype(*id, layer.linetype);
  }
  // The source fields are written straight into records, so this happens on a copy that
  // assignValidated must accept before it replaces the table. The current layer is still the
  // compiled one here.
  LayerTable prepared = compiled;
  for (LayerRecord& record : prepared.mutableRecords()) {
    const std::optional<std::uint32_t> id = lazy.findIdByName(record.name);
    if (!id) continue;
    // The id came from this same table a moment ago, so the lookup has a record to return.
    const LayerRecord& source = *lazy.findById(*id);
    record.sourceAci = source.sourceAci;
    record.sourceTrueColor = source.sourceTrueColor;
    record.sourceLineweight = source.sourceLineweight;
    record.sourceTransparency = source.sourceTransparency;
    record.sourcePlotStyleHandle = source.sourcePlotStyleHandle;
  }
  if (!compiled.assignValidated(std::move(prepared), current)) {
    throw std::runtime_error("DWG compiled layer metadata invalid");
  }
}

// The resets let go of this document's own share; another document holding the same stores keeps
// them. With semanticStore empty, a later saveKvbinFile writes the document directly instead of
// compiling it again.
void dropImportedDrawing(Document& document) {
  document.semanticStore.reset();
  document.textStore.reset();
  document.checkpointShared.reset();
  document.dwgEditOverlay.clear();
}

}  // namespace

void finishCompiledDrawing(const Document& lazy, Document& compiled) {
  const std::string currentName = lazy.layers.currentLayer().name;
  mergeLayerStates(lazy.layers, compiled.layers);
  // Done after the merge, so that the on and frozen states that decide about a refusal are already
  // the lazy document's.
  if (const std::optional<std::uint32_t> id = compiled.layers.findIdByName(currentName)) {
    compiled.layers.setCurrentLayer(*id);  // refused for a layer that is off or frozen
  }
  compiled.ltScale = lazy.ltScale;
  compiled.celtScale = lazy.celtScale;
  compiled.xrefTree = lazy.xrefTree;
  dropImportedDrawing(compiled);
  compiled.clearSelection();
}

Document adoptCompiledDrawing(const Document& lazy, Document&& compiled) {
  // Starting from a copy keeps whatever the compiled drawing does not replace, such as the
  // drafting settings. The three moves below leave compiled without its content.
  Document adopted = lazy;
  adopted.store = std::move(compiled.store);
  adopted.blocks = std::move(compiled.blocks);
  adopted.layers = std::move(compiled.layers);
  dropImportedDrawing(adopted);
  adopted.clearSelection();
  adopted.blockEditStack.clear();
  return adopted;
}

}  // namespace kv
