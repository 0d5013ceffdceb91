// Merging a 3DM model into a drawing: layers, instance definitions as block definitions,
// references as block instances, curves and points as entities, and XY wireframe proxies of
// breps, meshes, surfaces and point clouds; or, with a view mode, a flat view projection.
#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>

#include "exchange/make2d/make2d_projection.h"
#include "exchange/threedm/threedm_geometry.h"
#include "exchange/threedm/threedm_model.h"
#include "exchange/threedm/threedm_options.h"

namespace kv {

class Document;

class ThreeDmIO {
 public:
  // Reads the file through the 3DM bridge and merges it into document. On failure returns false
  // with one line in *error; a file the library cannot read leaves *report as it was.
  static bool importFile(Document& document, const std::filesystem::path& path,
                         const ThreeDmOptions& options, ThreeDmImportReport* report = nullptr,
                         std::string* error = nullptr);

  // MAKE2D of the file's meshes, BReps and surfaces into document (threedm_make2d.cpp). A file
  // the library cannot read gives "MAKE2D 3DM: openNURBS could not read the file."; a failed
  // bridge run its own line after "MAKE2D 3DM: ".
  static bool projectMake2D(Document& document, const std::filesystem::path& path,
                            const Make2DOptions& options, const ThreeDmOptions& threeDmOptions,
                            Make2DReport* report = nullptr, std::string* error = nullptr);
};

// The import after the read: *report is reset, then filled. What was added stays in the
// document when the import fails late.
bool importThreeDmModel(Document& document, const ThreeDmModel& model,
                        const ThreeDmOptions& options, ThreeDmImportReport& report,
                        std::string* error = nullptr);

// Finds or makes the document layer of every 3DM layer and takes its colour and visibility
// (never switching the current layer off); returns the 3DM index to layer id map.
ThreeDmLayerMap mergeThreeDmLayers(Document& document, const ThreeDmModel& model);

}  // namespace kv
