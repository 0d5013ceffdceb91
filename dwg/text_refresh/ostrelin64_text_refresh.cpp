// Bringing the FIND text index up to date with a native drawing; it reads the document, so it
// sits above it while the index itself stays below.
#include <cstdint>
#include <vector>

#include "core/store/entity_records.h"
#include "core/store/geometry_store.h"
#include "document/document.h"
#include "dwg/ostrelin64_text_index.h"

namespace kv {

bool Ostrelin64TextIndex::refresh(Document& document) {
  GeometryStore& store = document.store;
  if (built_ && header_.key == store.revision) return true;
  std::vector<Input> inputs;
  for (const std::uint64_t id : store.entityIds()) {
    if (store.entityKind(id) != static_cast<std::uint8_t>(EntityKind::kText)) continue;
    if (const TextRecord* text = store.textRecord(id))
      inputs.push_back({id, text->text.data(), text->text.size()});
  }
  return build(inputs, store.revision);
}

}  // namespace kv
