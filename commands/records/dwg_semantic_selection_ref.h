// One selected leaf of an imported DWG, kept by value in a document's selection.
#pragma once

namespace kv {

// The selection subsystem names the leaf; the document copies these records unread.
struct DwgSemanticSelectionRef {
  friend bool operator==(const DwgSemanticSelectionRef&, const DwgSemanticSelectionRef&) = default;
};

}  // namespace kv
