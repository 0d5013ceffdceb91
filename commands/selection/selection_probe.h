// The renderer's questions about the current selection: whether an entity drawn through an
// instance lies in a selected block, whether an instance is locked, which entity ids are
// selected, and whether an imported leaf is selected.
#pragma once

#include <cstdint>
#include <unordered_set>

namespace kv {

class Document;

// Parent chains are followed at most this far when looking for a selected ancestor.
inline constexpr std::uint32_t kMaxSelectedAncestorSteps = 256;

// Made for one frame of one document; its one-entry caches hold only for that frame's state.
class SelectionProbe {
 public:
  explicit SelectionProbe(const Document& document);

  // The entity drawn through instanceId (0 for none): true when that instance or an ancestor is
  // a selected instance; during BLOCKEDIT also when instanceId is the edited instance and the
  // entity is a selected entity component of its definition.
  bool insideSelectedBlock(std::uint64_t entityId, std::uint64_t instanceId);
  bool instanceLocked(std::uint64_t instanceId);

 private:
  bool hasSelectedAncestor(std::uint64_t instanceId) const;
  bool isSelectedComponentOfEdit(std::uint64_t entityId, std::uint64_t instanceId) const;

  const Document& document_;
  std::uint64_t blockEditInstance_ = 0;
  std::uint64_t insideInstance_ = 0;
  std::uint64_t lockedInstance_ = 0;
  bool insideValid_ = false;
  bool lockedValid_ = false;
  bool insideAnswer_ = false;
  bool lockedAnswer_ = false;
};

// A fingerprint of the selected entities, instances and leaves, in order.
std::uint64_t selectionSignature(const Document& document);

// The selected entity ids that still exist, rebuilt only when the selection, the store or the
// block tree changed. The stores are known by their process-wide revision stamps.
class SelectedSetCache {
 public:
  // Valid until the next call.
  const std::unordered_set<std::uint64_t>& get(const Document& document);

 private:
  bool valid_ = false;
  std::uint64_t signature_ = 0;
  std::uint64_t storeRevision_ = 0;
  std::uint64_t treeRevision_ = 0;
  std::unordered_set<std::uint64_t> set_;
};

// A selected leaf with the same non-zero key, else (leafId non-zero) the same leaf id, else one
// with leaf id 0 and the same source id.
bool isSemanticLeafSelected(const Document& document, std::uint64_t sourceId, std::uint64_t leafId,
                            std::uint64_t leafKey);

}  // namespace kv
