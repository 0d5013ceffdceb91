// The graft of one child staging graph: layers merged by name, definitions and entities renamed
// and re-indexed into the host.
#include "xref/xref_graft.h"

#include <unordered_map>
#include <vector>

#include "core/diagnostics/fail_with_reason.h"
#include "core/hash/hex.h"
#include "dwg/staging/dwg_staging_document.h"
#include "xref/reference_paths.h"

namespace kv {
namespace {

// A negative index means no block and passes. With a count of 3, the values -1, 0 and 2 are
// accepted and 3 is refused.
bool validIndex(std::int32_t index, std::size_t count) {
  return index < 0 || std::size_t(index) < count;
}

// Moves a child index to where the graft puts that block: with base 10, 2 becomes 12 and -1 stays
// -1. The range is not checked here, so validIndex comes first.
std::int32_t mapIndex(std::int32_t index, std::size_t base) {
  return index < 0 ? index : std::int32_t(base + std::size_t(index));
}

}  // namespace

std::string asciiLower(std::string_view text) {
  std::string out(text);
  foldAsciiCase(out);
  return out;
}

std::string xrefGraftKey(std::string_view first, std::string_view second) {
  std::string out(first);
  out += '|';
  out += second;
  return out;
}

// An empty handle stays empty; otherwise all items of one child without a handle would share the
// same prefix as their name.
std::string xrefGraftName(std::string_view hashId, std::string_view handle) {
  if (handle.empty()) return {};
  std::string out = "XR";
  out += hashId;
  out += ':';
  out += handle;
  return out;
}

bool graftXrefInto(DwgStagingDocument& host, std::size_t targetDefinition,
                   const DwgStagingDocument& child, std::string* error,
                   const XrefGraftLimits& limits) {
  if (targetDefinition >= host.blocks.size())
    return failWithReason(error, "XREF graft target block is invalid");
  const std::string hashId = hex16(child.sourceHash);
  // This reference points into host.blocks and dangles once the push_back calls below reallocate
  // it; later steps use layerPrefix, which is a copy.
  const std::string& targetName = host.blocks[targetDefinition].name;
  const std::string layerPrefix = targetName.empty() ? "XREF_" + hashId : targetName;

  std::unordered_map<std::string, std::uint32_t> layerByKey;
  layerByKey.reserve(host.layers.size() + child.layers.size());
  // try_emplace keeps the first index when two host layers differ only in case.
  for (std::size_t i = 0; i < host.layers.size(); ++i)
    layerByKey.try_emplace(asciiLower(host.layers[i].name), std::uint32_t(i));
  std::vector<std::uint32_t> layerMap(child.layers.size());
  for (std::size_t i = 0; i < child.layers.size(); ++i) {
    std::string name = xrefGraftKey(layerPrefix, child.layers[i].name);
    std::string key = asciiLower(name);
    // A match reuses the layer as it stands, without taking the child's properties, and does not
    // count against the limit. Under target "Plan", child layers "Walls" and "WALLS" both get the
    // key "plan|walls" and end on one host layer.
    if (auto found = layerByKey.find(key); found != layerByKey.end()) {
      layerMap[i] = found->second;
      continue;
    }
    if (host.layers.size() >= limits.layers)
      return failWithReason(error, "XREF graft layer limit exceeded");
    DwgStagedLayer copy = child.layers[i];
    copy.name = std::move(name);
    host.layers.push_back(std::move(copy));
    layerMap[i] = std::uint32_t(host.layers.size() - 1);
    layerByKey.emplace(std::move(key), layerMap[i]);
  }

  // Fixed before any block is appended: child block i lands at base + i, which lets dynamicSource
  // point at a block not yet copied. The child has to be a separate graph, since host.blocks grows
  // while child.blocks is walked.
  const std::size_t base = host.blocks.size();
  const std::size_t childBlocks = child.blocks.size();
  if (base + childBlocks > limits.definitions)
    return failWithReason(error, "XREF graft block limit exceeded");
  for (const DwgStagedBlock& block : child.blocks) {
    if (!validIndex(block.dynamicSource, childBlocks))
      return failWithReason(error, "XREF child definition references invalid dynamic source");
    DwgStagedBlock copy = block;
    copy.dynamicSource = mapIndex(block.dynamicSource, base);
    copy.name = "XR$" + hashId + "$" + block.name;
    copy.sourceHandle = xrefGraftName(hashId, block.sourceHandle);
    host.blocks.push_back(std::move(copy));
  }

  if (host.entities.size() + child.entities.size() > limits.entities)
    return failWithReason(error, "XREF graft entity limit exceeded");
  host.entities.reserve(host.entities.size() + child.entities.size());
  for (const DwgStagedEntity& entity : child.entities) {
    // A layer index has no value for "none", unlike the block indexes below, so every entity needs
    // a valid one.
    if (entity.layerIndex >= child.layers.size())
      return failWithReason(error, "XREF child references invalid layer");
    if (!validIndex(entity.ownerDefinition, childBlocks))
      return failWithReason(error, "XREF child references invalid owner block");
    if (!validIndex(entity.definitionIndex, childBlocks))
      return failWithReason(error, "XREF child INSERT references invalid block");
    if (!validIndex(entity.dynamicRoot, childBlocks))
      return failWithReason(error, "XREF child INSERT references invalid dynamic source");
    DwgStagedEntity copy = entity;
    copy.layerIndex = layerMap[entity.layerIndex];
    // With target 4 and base 10, an entity owned by -1 goes to block 4, and one owned by 2 goes to
    // block 12.
    copy.ownerDefinition = entity.ownerDefinition < 0 ? std::int32_t(targetDefinition)
                                                      : mapIndex(entity.ownerDefinition, base);
    copy.definitionIndex = mapIndex(entity.definitionIndex, base);
    copy.handle = xrefGraftName(hashId, entity.handle);
    copy.dynamicRoot = mapIndex(entity.dynamicRoot, base);
    host.entities.push_back(std::move(copy));
  }
  return true;
}

}  // namespace kv
