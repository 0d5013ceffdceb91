// What must hold for any "OSTXREF1" image and any attach placement text; shared by the fuzz
// targets and the replay of their seeds in the normal test run.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/little_endian.h"
#include "core/hash/fnv1a.h"
#include "xref/reference_paths.h"
#include "xref/xref_placement_input.h"
#include "xref/xref_tree.h"

namespace kv::fuzz {

// A decoded image re-encodes, and that image decodes and re-encodes to the same bytes.
inline bool xrefTreeDbImageHolds(std::vector<std::byte> image) {
  XrefTreeDb db;
  db.image = std::move(image);
  XrefTree tree;
  if (!db.decode(tree)) return true;
  XrefTreeDb first;
  if (!first.encode(tree)) return false;
  XrefTree again;
  if (!first.decode(again)) return false;
  XrefTreeDb second;
  if (!second.encode(again)) return false;
  return second.image == first.image && again.nodes.size() == tree.nodes.size();
}

// The image as given and, so that the payload hash does not hide the readers, again with the
// hash made to match.
inline bool xrefTreeDbInputHolds(std::span<const std::byte> input) {
  std::vector<std::byte> image(input.begin(), input.end());
  if (!xrefTreeDbImageHolds(image)) return false;
  if (image.size() < 64) return true;
  storeU64Le(image.data() + 40, fnv1a64Update(kXrefHashSeed, std::span(image).subspan(64)));
  return xrefTreeDbImageHolds(std::move(image));
}

// An accepted placement is valid; a refused one leaves the output alone with a message.
inline bool xrefPlacementTextHolds(std::string_view text) {
  XrefPlacementInput input;
  input.x = 7.0;
  std::string error;
  if (parseXrefPlacement(text, {1.0, 2.0}, input, &error)) return input.isValid() && error.empty();
  return input.x == 7.0 && (!error.empty() || text.empty());
}

}  // namespace kv::fuzz
