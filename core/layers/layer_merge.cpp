// Layer import: keeps, replaces or renames conflicting layers on a working copy and installs it
// through the table's validated assignment.
#include "core/layers/layer_merge.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/diagnostics/fail_with_reason.h"
#include "core/layers/internal/fold_layer_name.h"
#include "core/layers/layer_table.h"

namespace kv {
namespace {

using layer_names::foldLayerName;

// Longest source layer name accepted; longer ones are taken for corrupt input.
constexpr std::size_t kMaxSourceNameBytes = 255;
// Highest suffix tried for a renamed layer before giving up.
constexpr int kMaxImportedSuffix = 99'999;
// Never handed out as a layer id.

bool validSourceName(const std::string& name) {
  return !name.empty() && name.size() <= kMaxSourceNameBytes &&
         name.find_first_of("\r\n") == std::string::npos;
}

// The first name + "_IMPORTED_" + n whose folded form is free, or nothing.
std::optional<std::string> freeImportedName(const std::string& name,
                                            const std::unordered_set<std::string>& namesInUse) {
  for (int n = 1; n <= kMaxImportedSuffix; ++n) {
    std::string candidate = name + "_IMPORTED_" + std::to_string(n);
    if (!namesInUse.contains(foldLayerName(candidate))) return candidate;
  }
  return std::nullopt;
}

}  // namespace

bool mergeImportedLayers(LayerTable& target, std::span<const LayerRecord> source,
                         LayerMergeMode mode, LayerMergeCounts* counts, std::string* reason) {
  std::vector<LayerRecord> working = target.records();
  std::unordered_map<std::string, std::size_t> indexByFoldedName;
  std::unordered_set<std::string> namesInUse;
  std::uint64_t nextId = 1;
  for (std::size_t i = 0; i < working.size(); ++i) {
    std::string folded = foldLayerName(working[i].name);
    indexByFoldedName.try_emplace(folded, i);
    namesInUse.insert(std::move(folded));
    nextId = std::max<std::uint64_t>(nextId, std::uint64_t{working[i].id} + 1);
  }

  LayerMergeCounts tally;
  std::unordered_set<std::string> sourceNames;
  for (const LayerRecord& layer : source) {
    std::string folded = foldLayerName(layer.name);
    if (!validSourceName(layer.name) || !sourceNames.insert(folded).second) {
      return failWithReason(reason, "Invalid or duplicate source layer name");
    }
    std::string name = layer.name;
    const auto found = indexByFoldedName.find(folded);
    if (found != indexByFoldedName.end()) {
      if (mode == LayerMergeMode::Keep) {
        ++tally.kept;
        continue;
      }
      if (mode == LayerMergeMode::Replace) {
        LayerRecord& present = working[found->second];
        if (present.id == target.currentLayerId() && (!layer.isOn || layer.isFrozen)) {
          return failWithReason(
              reason,
              "Source turns off or freezes the current layer; switch current layer "
              "before replacing");
        }
        const std::uint32_t id = present.id;
        present = layer;
        present.id = id;
        ++tally.replaced;
        continue;
      }
      std::optional<std::string> renamed = freeImportedName(layer.name, namesInUse);
      if (!renamed) return failWithReason(reason, "Cannot find free imported layer name");
      name = std::move(*renamed);
      folded = foldLayerName(name);
      ++tally.renamed;
    }
    if (nextId >= kLayerIdSpaceEnd) return failWithReason(reason, "Layer ID capacity exceeded");
    LayerRecord added = layer;
    added.id = static_cast<std::uint32_t>(nextId++);
    added.name = std::move(name);
    working.push_back(std::move(added));
    indexByFoldedName.try_emplace(folded, working.size() - 1);
    namesInUse.insert(std::move(folded));
    ++tally.added;
  }

  // assignValidated() changes nothing when it refuses, so it can work on the target directly.
  LayerTable prepared;
  prepared.mutableRecords() = std::move(working);
  if (!target.assignValidated(std::move(prepared), target.currentLayerId())) {
    return failWithReason(reason, "Layer merge validation failed");
  }
  if (counts) *counts = tally;
  return true;
}

}  // namespace kv
