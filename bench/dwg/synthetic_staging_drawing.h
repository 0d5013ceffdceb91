// The synthetic staged DWG drawings the DWG benchmarks share: block definitions with nested
// INSERTs, and a model space of lines, arcs, labelled texts and array INSERTs over a square.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <utility>

#include "dwg/staging/dwg_staging_document.h"

namespace kv::bench {

inline constexpr double kSyntheticDrawingSide = 100000.0;
inline const char* const kSyntheticWords[] = {"ROOM",   "DOOR",    "LEVEL",    "STAIR", "WINDOW",
                                              "OFFICE", "KITCHEN", "CORRIDOR", "SHAFT", "LIFT",
                                              "STORE",  "PLANT",   "TOILET",   "LOBBY"};

// A source hash no earlier drawing of this process has.
inline std::uint64_t nextSyntheticSourceHash() {
  static std::uint64_t next = 0x5E3A000000000001ull ^ (std::uint64_t{std::random_device{}()} << 20);
  return next++;
}

inline std::string syntheticLabel(std::mt19937_64& random) {
  std::string text = kSyntheticWords[random() % std::size(kSyntheticWords)];
  text += ' ';
  text += std::to_string(random() % 1000);
  text += ' ';
  text += kSyntheticWords[random() % std::size(kSyntheticWords)];
  return text;
}

// 200 definitions of lines, arcs and a label, one in ten nesting another; model space holds
// lines, arcs, texts and one INSERT in twenty, every fifth INSERT a 4 x 3 array.
inline DwgStagingDocument syntheticStagingDrawing(std::size_t entities, std::uint64_t seed) {
  constexpr std::size_t kDefinitions = 200;
  constexpr std::size_t kMembersPerDefinition = 12;
  std::mt19937_64 random(seed + entities);
  std::uniform_real_distribution<double> coordinate(0.0, kSyntheticDrawingSide);
  std::uniform_real_distribution<double> reach(-20.0, 20.0);
  std::uniform_real_distribution<double> angle(0.0, 6.283185307179586);
  DwgStagingDocument d;
  d.sourceHash = nextSyntheticSourceHash();
  d.layers.resize(4);
  for (std::size_t b = 0; b < kDefinitions; ++b) {
    DwgStagedBlock block;
    block.name = std::to_string(b);
    block.name.insert(block.name.begin(), 'B');
    block.sourceHandle = std::to_string(1000 + b);
    d.blocks.push_back(block);
  }
  d.entities.reserve(entities);
  const auto add = [&](std::uint8_t type, std::int32_t owner, Vec2 at) {
    DwgStagedEntity e;
    e.type = type;
    e.ownerDefinition = owner;
    e.layerIndex = static_cast<std::uint32_t>(random() % 4);
    e.numericHandle = d.entities.size() + 1;
    e.firstPoint = at;
    e.secondPoint = {at.x + reach(random), at.y + reach(random)};
    e.radius = 1.0 + std::abs(reach(random));
    e.startAngle = angle(random);
    e.endAngle = angle(random);
    if (type == 6) {
      e.text = syntheticLabel(random);
      e.height = 2.5;
    }
    d.entities.push_back(std::move(e));
    return &d.entities.back();
  };
  for (std::size_t b = 0; b < kDefinitions; ++b) {
    const auto owner = static_cast<std::int32_t>(b);
    for (std::size_t m = 0; m < kMembersPerDefinition; ++m) {
      const Vec2 at{reach(random), reach(random)};
      add(m == 0 ? 6 : (m % 3 == 0 ? 4 : 1), owner, at);
    }
    if (b % 10 == 9) add(8, owner, {0.0, 0.0})->definitionIndex = owner - 1;
  }
  while (d.entities.size() < entities) {
    const Vec2 at{coordinate(random), coordinate(random)};
    const std::size_t pick = random() % 20;
    if (pick == 0) {
      DwgStagedEntity* insert = add(8, -1, at);
      insert->definitionIndex = static_cast<std::int32_t>(random() % kDefinitions);
      if (random() % 5 == 0) {
        insert->columns = 4;
        insert->rows = 3;
        insert->columnSpacing = 50.0;
        insert->rowSpacing = 40.0;
      }
    } else {
      add(pick < 4 ? 6 : (pick < 8 ? 4 : 1), -1, at);
    }
  }
  return d;
}

}  // namespace kv::bench
