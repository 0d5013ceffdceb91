// Writing a document to a ".kvbin" stream and reading one into a document.
#include "document_io/kvbin/kvbin_document.h"

#include <utility>

#include "document/document.h"
#include "document_io/kvbin/kvbin_file.h"

namespace kv {

void writeKvbin(const Document& document, std::ostream& out) {
  // The store's sorted id list is a cache rebuilt on demand; writing changes nothing else.
  GeometryStore& store = const_cast<GeometryStore&>(document.store);
  writeKvbinParts(
      out, KvbinSource{store, document.layers, document.blocks, document.ltScale,
                       document.celtScale, document.solarHeights, document.blockSolarHeights});
}

bool readKvbin(Document& document, std::istream& in) {
  KvbinContent content;
  readKvbinParts(in, content);
  document.store = std::move(content.store);
  document.layers = std::move(content.layers);
  document.blocks = std::move(content.blocks);
  document.ltScale = content.linetypeScale;
  document.celtScale = content.entityLinetypeScale;
  document.solarHeights = std::move(content.entitySolarHeights);
  document.blockSolarHeights = std::move(content.blockSolarHeights);
  document.clearSelection();
  document.blockEditStack.clear();
  return true;
}

}  // namespace kv
