// Brings the layer definitions of another drawing into a layer table, all or nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/layers/layer_record.h"

namespace kv {

class LayerTable;

// What happens to a source layer whose name is already present. Values other than 0 and 1
// behave as Rename.
enum class LayerMergeMode : std::uint32_t {
  Keep = 0,     // skip it
  Replace = 1,  // overwrite the present layer's properties, its id stays
  Rename = 2,   // add it under name + "_IMPORTED_" + n
};

struct LayerMergeCounts {
  std::uint64_t added = 0;  // renamed layers included
  std::uint64_t replaced = 0;
  std::uint64_t kept = 0;
  std::uint64_t renamed = 0;
};

// Merges source (the other drawing's layers, in order) into target. New layers get fresh ids
// after the largest present one, in source order; the current layer and existing ids never
// change. On failure target and counts are untouched and reason holds the cause.
bool mergeImportedLayers(LayerTable& target, std::span<const LayerRecord> source,
                         LayerMergeMode mode, LayerMergeCounts* counts = nullptr,
                         std::string* reason = nullptr);

}  // namespace kv
