// ORTHO5: five orthographic wireframe views of a 3DM model laid out beside the drawing (FRONT in
// the middle, LEFT to its left, RIGHT and BACK to its right, BOTTOM below), each on a layer of
// its own with its name written underneath. Nothing is hidden.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/geometry/aabb2.h"
#include "exchange/threedm/threedm_model.h"
#include "exchange/threedm/threedm_options.h"
#include "exchange/threedm/threedm_wires.h"

namespace kv {

class Document;

inline constexpr std::size_t kOrtho5ViewCount = 5;
inline constexpr char kOrtho5LabelLayer[] = "ORTHO5_LABELS";

struct Ortho5Options {
  // Between neighbouring views and between the content and the layout; not above 0: automatic.
  double spacing = 0.0;
  bool labels = true;
  // Not above 0: automatic.
  double labelHeight = 0.0;
};

struct Ortho5Report {
  std::uint64_t wireCount = 0;
  std::uint64_t entityCount = 0;
  std::uint64_t labelCount = 0;
  // Per view code, the bounds of the projected points before placement.
  std::array<Aabb2, kOrtho5ViewCount> viewBounds{};
  Aabb2 outputBounds;
  std::vector<std::string> warnings;
};

// "FRONT", "RIGHT", "LEFT", "BACK", "BOTTOM" for codes 0 to 4; "VIEW" for any other.
std::string ortho5ViewName(std::uint8_t view);

// The view's 2D point (h, v) of a world point: FRONT (x, z), RIGHT (-y, z), LEFT (y, z),
// BACK (-x, z), BOTTOM (x, -y).
Vec2 ortho5Project(std::uint8_t view, Vec3 point);

// Projects, places and commits the wires; the new entities become the selection. True when the
// layout was drawn. *report is written in every case.
bool projectOrtho5Views(Document& document, const std::vector<ThreeDmWire>& wires,
                        const Ortho5Options& options, Ortho5Report* report = nullptr,
                        std::string* error = nullptr);

// The wires of every curve, BRep, mesh (30-degree creases) and surface brep form in model
// order; *skipped counts the objects with geometry that gave none.
std::vector<ThreeDmWire> collectOrtho5Wires(const ThreeDmModel& model,
                                            const ThreeDmOptions& threeDmOptions,
                                            std::uint64_t* skipped);

// collectOrtho5Wires and projectOrtho5Views, with the warning of skipped objects.
bool importOrtho5FromModel(Document& document, const ThreeDmModel& model,
                           const Ortho5Options& options, const ThreeDmOptions& threeDmOptions,
                           Ortho5Report* report = nullptr, std::string* error = nullptr);

// Reads the file through the 3DM bridge, then importOrtho5FromModel. A file the library cannot
// read gives "openNURBS failed to read 3DM for ORTHO5".
bool importOrtho5FromThreeDm(Document& document, const std::filesystem::path& path,
                             const Ortho5Options& options, const ThreeDmOptions& threeDmOptions,
                             Ortho5Report* report = nullptr, std::string* error = nullptr);

}  // namespace kv
