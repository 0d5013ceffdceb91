// The whole ".kvbin" stream: the 64-byte header, the payload sections in their fixed order and
// the payload CRC, over the parts of a document that the file holds.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <unordered_map>

#include "core/blocks/block_tree.h"
#include "core/layers/layer_table.h"
#include "core/store/geometry_store.h"

namespace kv {

// The document parts a file is written from. The store is not const because its sorted id
// list is a lazily rebuilt cache; nothing else in it changes.
struct KvbinSource {
  GeometryStore& store;
  const LayerTable& layers;
  const BlockTree& blocks;
  double linetypeScale = 1.0;        // LTSCALE
  double entityLinetypeScale = 1.0;  // CELTSCALE
  const std::unordered_map<std::uint64_t, double>& entitySolarHeights;
  const std::unordered_map<std::uint64_t, double>& blockSolarHeights;
};

// The document parts a file is read into, ready to be moved into a document.
struct KvbinContent {
  GeometryStore store;
  LayerTable layers;
  BlockTree blocks;
  double linetypeScale = 1.0;
  double entityLinetypeScale = 1.0;
  std::unordered_map<std::uint64_t, double> entitySolarHeights;
  std::unordered_map<std::uint64_t, double> blockSolarHeights;
};

// Writes header and payload at the stream's position; the stream must be seekable because the
// CRC is written last. Every limit the reader enforces is checked before the first byte is
// written. Throws std::runtime_error with a fixed message on any failure.
void writeKvbinParts(std::ostream& out, const KvbinSource& source);

// Reads one whole file from the stream's position. Builds everything in locals and assigns
// `content` only on success. Throws std::runtime_error with a fixed message on any failure.
void readKvbinParts(std::istream& in, KvbinContent& content);

}  // namespace kv
