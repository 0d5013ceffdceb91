// Editing a TEXT or MTEXT in place: a double-click puts the entity's string into the command
// line, whose keys then edit it, and Enter, Ctrl+Enter or Esc end the edit. An imported DWG text
// is made a native entity first.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "app/app_window.h"
#include "commands/selection/pick.h"
#include "core/encoding/utf8.h"
#include "platform/ui/virtual_keys.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;

// The pick tolerance is this share of the pane's smaller side, kept within 12 to 24 pixels.
constexpr double kPickToleranceShare = 0.016;
constexpr double kMinPickTolerancePixels = 12.0;
constexpr double kMaxPickTolerancePixels = 24.0;

double distanceToBox(const Aabb2& box, Vec2 point) {
  const double dx = std::max({box.minX - point.x, 0.0, point.x - box.maxX});
  const double dy = std::max({box.minY - point.y, 0.0, point.y - box.maxY});
  return std::hypot(dx, dy);
}

}  // namespace

bool AppWindow::startInlineTextEdit(float x, float y) {
  if (!runtime.activeName.empty() || document.activeBlockEditInstance() != 0) return false;
  const Vec2 point = screenToWorld(x, y);
  const platform::CanvasRect pane = activePaneRect();
  const double side = std::max(static_cast<double>(std::min(pane.width(), pane.height())), 1.0);
  const double pixels =
      std::clamp(side * kPickToleranceShare, kMinPickTolerancePixels, kMaxPickTolerancePixels);
  const double tolerance = pixels / std::max(viewScale, 1e-12);

  if (const auto imported = nearestSemanticSelectable(document, point, tolerance, false)) {
    document.clearSelection();
    document.selectedSemantic = {*imported};
    std::string error;
    if (!document.promoteSelectedDwgRoots(&error, true)) {
      statusText = "Imported text: " + error;
      invalidate();
      return true;
    }
    renderer.invalidateScene();
    draftingAids.invalidate();
  }

  // A text that may not be changed (a locked layer, a generated text, a locked component) is
  // passed over like a hidden one.
  std::optional<std::uint64_t> nearest;
  double nearestDistance = std::numeric_limits<double>::infinity();
  for (const std::uint64_t id :
       document.store.entityIdsOfKind(static_cast<std::uint8_t>(EntityKind::kText))) {
    if (!document.isEntityVisible(id) || !document.isEntityEditable(id)) continue;
    const Aabb2 box = document.store.entityBounds(id);
    if (!box.isValid()) continue;
    const double distance = distanceToBox(box, point);
    if (distance < tolerance && distance < nearestDistance) {
      nearest = id;
      nearestDistance = distance;
    }
  }
  const TextRecord* text = nearest ? document.store.textRecord(*nearest) : nullptr;
  if (!text) return false;

  inlineTextEditTarget = *nearest;
  document.clearSelection();
  document.setEntitySelection({*nearest});
  renderer.invalidateScene();
  host.setCommandLineText(text->text);
  focusCommandLine();
  commandLineState.caretVisible = true;
  statusText = text->isMText
                   ? "MTEXT inline edit · Enter paragraph · Ctrl+Enter commit · Esc cancel"
                   : "TEXT inline edit · Enter commit · Esc cancel";
  invalidate();
  return true;
}

void AppWindow::commitInlineTextEdit() {
  if (!inlineTextEditTarget) return;
  const std::uint64_t target = *std::exchange(inlineTextEditTarget, std::nullopt);
  std::string line = host.commandLineText();
  if (commandLineState.composing || !isValidUtf8(line)) {
    inlineTextEditTarget = target;
    statusText = "Text edit: incomplete Unicode input; finish IME composition";
    invalidate();
    return;
  }
  const bool replaced =
      document.store.entityKind(target) == static_cast<std::uint8_t>(EntityKind::kText) &&
      document.store.setTextString(target, std::move(line));
  host.setCommandLineText("");
  if (replaced) {
    draftingAids.invalidate();
    hoverHighlight = false;
    renderer.invalidateScene();
    journalCommand("TEXT inline edit");
    statusText = "Text updated";
  } else {
    statusText = "Text edit target is no longer available";
  }
  commandLineState.caretVisible = true;
  invalidate();
}

void AppWindow::cancelInlineTextEdit() {
  if (!inlineTextEditTarget) return;
  dropInlineTextEdit();
  statusText = "Text edit cancelled";
  invalidate();
}

void AppWindow::dropInlineTextEdit() {
  inlineTextEditTarget.reset();
  host.setCommandLineText("");
  commandLineState.caretVisible = true;
}

bool AppWindow::handleInlineTextEditKey(std::uint32_t key, bool ctrl,
                                        std::optional<std::int64_t>& result) {
  const TextRecord* text = document.store.textRecord(*inlineTextEditTarget);
  const bool mtext = text && text->isMText;
  result = 0;
  if (key == msg::kVkTab && !ctrl) {
    host.replaceCommandLineSelection("\t");
    commandLineState.caretVisible = true;
    invalidate();
    return true;
  }
  if (key == msg::kVkReturn) {
    if (mtext && !ctrl) {
      host.replaceCommandLineSelection("\\P");  // a new paragraph
      commandLineState.caretVisible = true;
      invalidate();
    } else {
      commitInlineTextEdit();
    }
    return true;
  }
  if (key == msg::kVkEscape) {
    cancelInlineTextEdit();
    return true;
  }
  // Space, the page and arrow keys, Delete and the Ctrl chords are the text's own.
  if ((key >= msg::kVkSpace && key <= msg::kVkDown) || key == msg::kVkDelete || ctrl) {
    result = passToCommandLine();
    return true;
  }
  return false;
}

}  // namespace kv::ui
