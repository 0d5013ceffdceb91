// The rule of Document::isEntitySelectable prepared once for a whole area selection: the
// store's dense traits instead of the id map, the last layer remembered and the working set
// hashed, so testing a million candidates costs no lookup per candidate in a big map.
#pragma once

#include <cstdint>
#include <optional>

#include "core/store/box_candidates.h"
#include "document/id_set.h"

namespace kv {

class Document;

namespace selection_internal {

class SelectableEntities {
 public:
  explicit SelectableEntities(Document& document);

  // Not a hidden wipeout, styled without the not-shown-alone flag, on a layer that exists and
  // is on and thawed (locks do not matter), and in the working set while one is active.
  bool operator()(std::uint64_t id);

  // The same rule as a filter the spatial index applies to its own copy of the traits; absent
  // while a working set is active (which is kept by id) or when the layer ids are too large
  // for a table.
  std::optional<EntityTraitFilter> traitFilter() const;

 private:
  bool isLayerShown(std::int32_t layerId);

  Document& document_;
  bool workingSetActive_ = false;
  IdSet workingSet_;
  bool layerKnown_ = false;
  std::int32_t lastLayer_ = 0;
  bool lastLayerShown_ = false;
};

}  // namespace selection_internal
}  // namespace kv
