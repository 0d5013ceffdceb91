// Staging documents built in code for the semantic store tests: entities, INSERTs and block
// definitions with only the fields a test names.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dwg/dwg_semantic_store.h"
#include "dwg/staging/dwg_staging_document.h"

namespace kv::test {

inline DwgStagedEntity stagedLine(Vec2 from, Vec2 to, std::int32_t owner = -1) {
  DwgStagedEntity e;
  e.type = static_cast<std::uint8_t>(DwgStagedType::Line);
  e.firstPoint = from;
  e.secondPoint = to;
  e.ownerDefinition = owner;
  return e;
}

// A general-lane entity: a SOLID over the given corners.
inline DwgStagedEntity stagedSolid(Vec2 min, Vec2 max, std::int32_t owner = -1) {
  DwgStagedEntity e;
  e.type = static_cast<std::uint8_t>(DwgStagedType::Solid);
  e.paths = {{min, {max.x, min.y}, max, {min.x, max.y}}};
  e.ownerDefinition = owner;
  return e;
}

// A WIPEOUT over the given corners with its frame shown, which makes it a wipeout leaf.
inline DwgStagedEntity stagedWipeout(Vec2 min, Vec2 max, std::int32_t owner = -1) {
  DwgStagedEntity e = stagedSolid(min, max, owner);
  e.type = static_cast<std::uint8_t>(DwgStagedType::Wipeout);
  e.frameShown = true;
  return e;
}

inline DwgStagedEntity stagedInsert(std::int32_t definition, Vec2 at, std::int32_t owner = -1,
                                    std::int32_t columns = 1, std::int32_t rows = 1) {
  DwgStagedEntity e;
  e.type = static_cast<std::uint8_t>(DwgStagedType::Insert);
  e.definitionIndex = definition;
  e.firstPoint = at;
  e.ownerDefinition = owner;
  e.columns = columns;
  e.rows = rows;
  return e;
}

inline DwgStagedEntity stagedText(std::string text, Vec2 at, double height = 2.5) {
  DwgStagedEntity e;
  e.type = static_cast<std::uint8_t>(DwgStagedType::Text);
  e.text = std::move(text);
  e.firstPoint = at;
  e.height = height;
  return e;
}

inline DwgStagedBlock stagedBlock(std::string name, std::string handle = {}) {
  DwgStagedBlock block;
  block.name = std::move(name);
  block.sourceHandle = std::move(handle);
  return block;
}

// A source hash no other document of this process has, so that shards never meet another
// test's rows when several tests share one process.
inline std::uint64_t uniqueSourceHash() {
  static std::uint64_t next = (std::uint64_t{std::random_device{}()} << 32) | 1;
  return next++;
}

// A document with one layer and a source hash of its own.
inline DwgStagingDocument stagingDocument() {
  DwgStagingDocument document;
  document.sourceHash = uniqueSourceHash();
  document.layers.emplace_back();
  return document;
}

// The store of an empty drawing, for documents that only need to hold one: no shard is written
// for it.
inline std::shared_ptr<DwgSemanticStore> emptySemanticStore() {
  return DwgSemanticStore::create(DwgStagingDocument{}, {}, nullptr, {});
}

}  // namespace kv::test
