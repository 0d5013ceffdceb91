// What one scene frame drew, pass by pass: kept by the painter so that tests and diagnostics
// can tell which road each kind of content took.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kv::ui {

enum class ScenePass : std::uint8_t {
  Grid,
  // The block scene drawn by the GPU scene mirror.
  BlockComposite,
  // Attached drawings holding imported content or kinds only the shared renderer draws.
  AttachedShared,
  // Other attached drawings, on the fast path.
  AttachedFastPath,
  // The drawing's own content through the shared renderer, for kinds only it draws.
  OwnShared,
  // The drawing's own entities on the fast path.
  OwnFastPath,
  // The drawing's own block instances on the fast path.
  OwnInstances,
  // Only the block instance under BLOCKEDIT.
  EditedInstance,
  // Imported content drawn by the GPU scene mirror.
  ImportedComposite,
  // The visit of the imported leaves.
  SemanticLeaves,
  BlockEditFrame,
  // The canvas overlays, last of a primary view.
  Overlays,
  // An overlay-only repaint took the content of the frame before.
  ReusedContent,
};

struct SceneFrameRecord {
  std::vector<ScenePass> passes;
  // A pass did not finish, so nothing after it was drawn.
  bool endedEarly = false;
  // The imported leaves came in draw order (a wipeout is in view).
  bool leavesInDrawOrder = false;
  // Imported leaves and the texts among them, counted while render profiling is on.
  std::uint64_t leaves = 0;
  std::uint64_t textLeaves = 0;
  // Cells of attached drawings drawn, and cells that could meet the view but lay beyond the
  // frame's bound.
  std::uint64_t referenceCellsDrawn = 0;
  std::uint64_t referenceCellsLeftOut = 0;

  bool has(ScenePass pass) const {
    return std::find(passes.begin(), passes.end(), pass) != passes.end();
  }
};

}  // namespace kv::ui
