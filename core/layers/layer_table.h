// The layers of one drawing in insertion order, found by id and by name folded to upper case.
// Every edit either succeeds completely or leaves the table as it was; callers word the messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/layers/layer_record.h"

namespace kv {

// Layer ids stay below this; the table refuses new layers once they reach it.
inline constexpr std::uint32_t kLayerIdSpaceEnd = 0xFFFFFFFF;

class LayerTable {
 public:
  // Only layer "0" (id 0), which is current; the next added layer gets id 1.
  LayerTable();
  LayerTable(const LayerTable&) = default;
  // Takes over the records and both maps, leaving them empty in the source; the current and
  // next ids are copied.
  LayerTable(LayerTable&& other) noexcept;
  LayerTable& operator=(const LayerTable&) = default;
  LayerTable& operator=(LayerTable&&) noexcept = default;

  // Returns to the state of a new table.
  void reset();

  // Rebuilds both maps from the records; where two records share an id or a folded name the
  // first one wins. Returns the record count.
  std::size_t rebuildIndex();

  // Replaces the whole table by prepared's records when they form a valid table that holds ids
  // 0 and current; the next id becomes the largest id plus 1. prepared is consumed either way.
  bool assignValidated(LayerTable&& prepared, std::uint32_t current);

  // Null when no record has this id.
  const LayerRecord* findById(std::uint32_t id) const;
  std::optional<LayerRecord> findCopy(std::uint32_t id) const;
  std::optional<std::uint32_t> findIdByName(std::string_view name) const;

  // The current layer's record, or the first record when the current id has none.
  const LayerRecord& currentLayer() const;
  std::uint32_t currentLayerId() const { return currentId_; }

  // The records in insertion order, the order in which they are saved, listed and exported.
  const std::vector<LayerRecord>& records() const { return records_; }
  // For building a table to hand to assignValidated(); the maps describe the old records until
  // rebuildIndex() or assignValidated() runs.
  std::vector<LayerRecord>& mutableRecords() { return records_; }

  // Refused unless the layer exists, is on and is not frozen.
  bool setCurrentLayer(std::uint32_t id);

  // Adds one layer with the default properties and the name as given; refused for an empty
  // name, a name already present after folding, or when the id space is used up.
  std::optional<std::uint32_t> ensureLayer(std::string name);

  // Adds all names or none; the result lists the new ids in request order and is empty when
  // the request is empty or refused.
  std::vector<std::uint32_t> addLayers(const std::vector<std::string>& names);

  // Refused for layer 0, an empty or unchanged name, an unknown id and a name that another
  // layer has after folding. A change of case alone is accepted.
  bool renameLayer(std::uint32_t id, std::string name);

  // Refused for layer 0, the current layer and an unknown id. Entities are not looked at.
  bool deleteLayer(std::uint32_t id);
  // All or nothing; an empty list is refused, repeated ids are allowed.
  bool deleteLayers(const std::vector<std::uint32_t>& ids);

  // The current layer can be neither turned off nor frozen.
  bool setLayerOn(std::uint32_t id, bool on);
  bool setLayerFrozen(std::uint32_t id, bool frozen);
  bool setLayerLocked(std::uint32_t id, bool locked);
  bool setLayerPlottable(std::uint32_t id, bool plottable);
  // Keeps the low 24 bits.
  bool setLayerColor(std::uint32_t id, std::uint32_t rgb);
  // Refused for an empty name; the name is not checked against any linetype list.
  bool setLayerLinetype(std::uint32_t id, std::string linetype);

  // Gives each destination layer that has the name of one of these layers (after folding) its
  // colour, visibility, lock, plot flag and a non-empty linetype; the destination's current
  // layer is never turned off or frozen, and no layer is created. The destination then makes
  // the layer named like this table's current one current, when it is on and thawed.
  void carryLayerStates(LayerTable& destination) const;

 private:
  LayerRecord* findMutable(std::uint32_t id);
  void appendRecord(LayerRecord record);
  bool removeLayers(const std::vector<std::uint32_t>& ids);

  std::vector<LayerRecord> records_;
  std::unordered_map<std::uint32_t, std::size_t> indexById_;
  std::unordered_map<std::string, std::uint32_t> idByFoldedName_;
  std::uint32_t currentId_ = 0;
  std::uint32_t nextId_ = 1;
};

}  // namespace kv
