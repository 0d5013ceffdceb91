// The side panel's first tab: the SUCH matches while a SUCH result is shown; otherwise the
// object view (current layer, selection, a single dimension's style values, the snap state)
// or the LISP library view (scripts, the selected one's details, a command-name collision).
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/layout/side_panel_geometry.h"
#include "core/store/entity_records.h"
#include "core/text/format_fixed.h"
#include "document/document.h"
#include "render/chrome/panels/lisp_library_view.h"
#include "render/chrome/panels/side_panel_rows.h"
#include "render/chrome/panels/side_panel_tabs.h"
#include "render/chrome/text_conversions.h"
#include "render/chrome/theme_colors.h"
#include "render/view/ui_renderer.h"

namespace kv::ui {
namespace {

using platform::CanvasRect;

// A matched text shows whole up to this many UTF-16 units, else cut with "…".
constexpr std::size_t kSuchTextLimit = 24;
// A LISP row's label likewise.
constexpr std::size_t kLispLabelLimit = 33;
// The comment box lists this many command names.
constexpr std::size_t kListedCommandNames = 8;

// The stored kind comes in as a raw byte, and a value with no case of its own reads "Entity", so
// the row still shows a name for it.
const char* entityTypeName(std::uint8_t kind) {
  switch (static_cast<EntityKind>(kind)) {
    case EntityKind::kLine:
      return "Line";
    case EntityKind::kPolyline:
      return "Polyline";
    case EntityKind::kCurve:
      return "Curve";
    case EntityKind::kSurface:
      return "Surface";
    case EntityKind::kPoint:
      return "Point";
    case EntityKind::kDimension:
      return "Dimension";
    case EntityKind::kText:
      return "Text / MText";
    default:
      return "Entity";
  }
}

// A linear scan of the selection for one id. The SUCH list calls it once per listed row, so its
// cost per paint is at most kSuchListedRows times the selection size.
bool isSelected(const Document& document, std::uint64_t id) {
  return std::find(document.selectedEntities.begin(), document.selectedEntities.end(), id) !=
         document.selectedEntities.end();
}

// "Matches" adds up entities, instances and leaves, but only entities get rows and count towards
// the "more" line. With 2 entities, 3 instances and 1 leaf it reads 6 above two rows.
void paintSuchResults(SidePanelRows& rows, const SidePanelFrame& f, const Document& document) {
  const SuchResults& such = document.suchResults;
  const std::size_t matches = such.entities.size() + such.instances.size() + such.leaves.size();
  rows.propertyRow(f.top + 52.0f, "Query", widenUtf8(such.query));
  rows.propertyRow(f.top + 88.0f, "Matches", std::to_string(matches));
  rows.text("SUCH LISTS", f.full(128.0f, 24.0f), textColor());

  const std::size_t n = such.entities.size();
  // The bound is the smaller of the match count and kSuchListedRows, so suchResultRow is not asked
  // for a row past the listed ones and such.entities is not read past its end.
  for (std::size_t i = 0; i < std::min(n, kSuchListedRows); ++i) {
    const std::uint64_t id = such.entities[i];
    const CanvasRect row = suchResultRow(f, i);
    if (isSelected(document, id)) {
      rows.fillRounded(row, 6.0f, accentBackgroundColor());
      rows.outlineRounded(row, 6.0f, accentColor(), 1.35f);
    } else {
      rows.fillRounded(row, 6.0f, inputFieldColor());
      rows.outlineRounded(row, 6.0f, borderColor(), 0.8f);
    }
    std::string label = "#";
    label += std::to_string(id);
    // A null text record leaves the label as the bare id, such as "#42". The limit applies to the
    // text alone, so the id in front of it is not cut.
    if (const TextRecord* text = document.store.textRecord(id))
      label += "   " + cutLabel(widenUtf8(text->text), kSuchTextLimit);
    rows.text(label, {row.left + 8.0f, row.top, row.right - 8.0f, row.bottom}, textColor());
  }
  // The test also guards the subtraction: both sides are unsigned, so a smaller n would wrap to a
  // huge count.
  if (n > kSuchListedRows)
    rows.text("+ " + std::to_string(n - kSuchListedRows) + " more result(s)", f.full(496.0f, 28.0f),
              textMutedColor());
}

// Starts at 194, the offset where paintObjectView would put its Snap row, so the caller must
// return after this block or the two would overlap. Precision, text height and arrow size fall
// back to the document's style; the other values show as the record holds them.
void paintDimensionBlock(SidePanelRows& rows, const SidePanelFrame& f, const Document& document,
                         const DimensionRecord& dimension) {
  const DimensionMetadata& m = dimension.metadata;
  const DimensionStyle& defaults = document.dimStyle;
  rows.text("DIMENSION / STYLE", f.full(194.0f, 24.0f), textColor());
  // Zero decimals is a valid setting, so only a negative precision takes the default. Text height
  // and arrow size below differ: there zero also means the default.
  const std::string precision =
      m.precision >= 0 ? std::to_string(m.precision) : std::to_string(defaults.precision);
  // The order here is the order on screen. Each value is an owned string, because the formatted
  // numbers are temporaries that have to last until the loop below draws them.
  const std::pair<const char*, std::string> values[] = {
      {"Style", widenUtf8(dimension.styleName)},
      {"Text override", dimension.textOverride.empty() ? std::string("Measured")
                                                       : widenUtf8(dimension.textOverride)},
      {"Text style", widenUtf8(m.textStyleName)},
      {"Source font", widenUtf8(m.sourceFont)},
      {"Display font", "TrueType (Arial)"},
      {"Text height", formatFixed(m.textHeight > 0.0 ? m.textHeight : defaults.textHeight, 2)},
      {"Precision", precision},
      {"Linear scale", formatFixed(m.linearScale, 4)},
      {"Text gap", formatFixed(m.textGap, 2)},
      {"Arrow size", formatFixed(m.arrowSize > 0.0 ? m.arrowSize : defaults.arrowSize, 2)},
      {"Arrow block", widenUtf8(m.arrowBlockName)},
      {"Ext. offset", formatFixed(m.extensionOffset, 2)},
      {"Ext. overrun", formatFixed(m.extensionOverrun, 2)},
      {"Suppress flags", std::to_string(static_cast<std::uint32_t>(m.suppressFlags))},
  };
  // Fourteen rows at a step of 32 put the last one at 220 + 13 * 32 = 636, with its value box
  // ending at 666. A new entry in the table makes the block 32 longer.
  float y = f.top + 220.0f;
  for (const auto& [label, value] : values) {
    rows.propertyRow(y, label, value);
    y += 32.0f;
  }
}

// Current, Selection and Type are drawn for any selection. What follows depends on it: the
// dimension block for a single dimension, else the Snap and Plane rows.
void paintObjectView(SidePanelRows& rows, const SidePanelFrame& f, const Document& document) {
  const std::vector<std::uint64_t>& selection = document.selectedEntities;
  rows.propertyRow(f.top + 86.0f, "Current", widenUtf8(document.layers.currentLayer().name));
  rows.propertyRow(f.top + 122.0f, "Selection", std::to_string(selection.size()) + " object(s)");
  // The store is asked only when exactly one entity is selected, which also keeps selection[0]
  // from being read on an empty selection. Otherwise kind stays 0 and the Type row says "None".
  const std::uint8_t kind = selection.size() == 1 ? document.store.entityKind(selection[0]) : 0;
  rows.propertyRow(f.top + 158.0f, "Type", selection.size() == 1 ? entityTypeName(kind) : "None");
  if (kind == static_cast<std::uint8_t>(EntityKind::kDimension)) {
    // If the store has no record for the id, control falls through to the Snap and Plane rows, so
    // the lower part of the tab is not left blank.
    if (const std::optional<DimensionRecord> dimension =
            document.store.findDimension(selection[0])) {
      paintDimensionBlock(rows, f, document, *dimension);
      return;
    }
  }
  rows.propertyRow(f.top + 194.0f, "Snap",
                   document.drafting.snapMaster != 0 ? "Master ON" : "Master OFF");
  rows.propertyRow(f.top + 230.0f, "Plane", "World / Working Plane");
}

// Each decision has a fixed slot. An option that is not offered leaves its slot empty and the
// others stay where they are, so an index into decisionRows means the same choice in every case.
void paintCollisionPrompt(SidePanelRows& rows, const SidePanelFrame& f,
                          const LispLibraryPanelLayout& page, const LispLibraryView& library) {
  rows.propertyRow(f.top + 86.0f, "Command collision", "Decision required");
  // The explanation ends 8 above the first decision button.
  rows.text(
      widenUtf8(library.collisionMessage),
      {page.hintBox.left, page.hintBox.top, page.hintBox.right, page.decisionRows[0].top - 8.0f},
      textColor());
  if (library.offerKeepCad) rows.smallButton(page.decisionRows[0], "Keep CAD command", false);
  rows.smallButton(page.decisionRows[1], "Use LISP command", false);
  rows.smallButton(page.decisionRows[2], "Disable this LISP", false);
  if (library.offerNextCandidate)
    rows.smallButton(page.decisionRows[3], "Next LISP candidate", false);
}

std::string scriptRowLabel(const LispLibraryEntry& entry, bool selected) {
  std::string label = selected ? "\u25BE " : "\u25B8 ";
  // The first true state wins: a protected script that is active gets the filled dot and not "P",
  // and "!" is left for one that is neither active, protected nor parsed.
  if (entry.active)
    label += "\u25CF ";
  else if (entry.protectedLisp)
    label += "P ";
  else if (entry.parsedOk)
    label += "\u25CB ";
  else
    label += "! ";
  return cutLabel(label + widenUtf8(entry.name), kLispLabelLimit);
}

// Gives the text of the detail box: one paragraph about the source, then the command names if
// there are any. A protected script gets the fixed sentence even when its description is not
// empty.
std::string scriptComments(const LispLibraryEntry& entry) {
  std::string text;
  if (entry.protectedLisp)
    text = "Protected AutoCAD LISP binary. Source comments are not available.";
  else if (!entry.description.empty())
    text = widenScriptText(entry.description);
  else
    text = "No descriptive header comments were found in this LISP source.";
  if (entry.commands.empty()) return text;
  text += "\n\nCommands: ";
  const std::size_t listed = std::min(entry.commands.size(), kListedCommandNames);
  for (std::size_t i = 0; i < listed; ++i) {
    if (i != 0) text += ", ";
    text += widenUtf8(entry.commands[i]);
  }
  if (entry.commands.size() > kListedCommandNames) text += " \u2026";
  return text;
}

// Fill and outline report two separate things: the fill shows which row is selected, the outline
// which script is active. A row can have either, both or neither.
void paintScriptRow(SidePanelRows& rows, const LispPanelRow& row, const LispLibraryEntry& entry) {
  rows.fillRounded(row.row, 6.0f, row.selected ? accentBackgroundColor() : inputFieldColor());
  if (entry.active)
    rows.outlineRounded(row.row, 6.0f, accentColor(), 1.35f);
  else
    rows.outlineRounded(row.row, 6.0f, borderColor(), 0.8f);
  rows.text(scriptRowLabel(entry, row.selected),
            {row.row.left + 8.0f, row.row.top, row.row.right - 8.0f, row.row.bottom},
            entry.parsedOk || entry.protectedLisp ? textColor() : textMutedColor());
  // The detail box belongs to the selected row alone, so row.detail is not read for the others.
  if (!row.selected) return;
  const CanvasRect& box = row.detail;
  rows.fillRounded(box, 7.0f, inputFieldColor());
  rows.outlineRounded(box, 7.0f, borderColor(), 1.0f);
  rows.text("SOURCE COMMENTS", {box.left + 8.0f, box.top + 4.0f, box.right - 8.0f, box.top + 24.0f},
            textColor());
  rows.text(scriptComments(entry),
            {box.left + 8.0f, box.top + 24.0f, box.right - 8.0f, box.bottom - 8.0f},
            textMutedColor());
}

// Draws the part below the list, placed from page.listBottom so that it follows the list when the
// layout changes its length. Without a selected script there is only the hint, and neither Load
// nor Set Key is drawn.
void paintScriptDetails(SidePanelRows& rows, const SidePanelFrame& f,
                        const LispLibraryPanelLayout& page, const LispLibraryView& library,
                        const LispLibraryEntry* selected) {
  const float d = page.listBottom;
  if (!selected) {
    rows.text("Select a LISP to inspect / load", {f.left, d, f.right, d + 28.0f}, textMutedColor());
    return;
  }
  // Protection is tested before the parse result, so a protected script that did not parse reads
  // "Protected" and not "Repair needed".
  const char* status = selected->protectedLisp ? "Protected"
                       : selected->parsedOk    ? "Ready"
                                               : "Repair needed";
  std::string key = "Unassigned";
  // While a key is being captured the prompt hides any shortcut already set; the old one shows
  // again if capture ends without a change.
  if (library.keyCapture)
    key = "Press shortcut...";
  else if (!selected->shortcut.empty())
    key = widenUtf8(selected->shortcut);
  rows.propertyRow(d, "Status", status);
  rows.propertyRow(d + 34.0f, "Commands", std::to_string(selected->commands.size()));
  rows.propertyRow(d + 68.0f, "Key", key);
  // The caption names what a press would do, while the highlight shows the present state: an
  // active script has a lit "Unload" button.
  rows.smallButton(page.loadButton, selected->active ? "Unload" : "Load", selected->active);
  rows.smallButton(page.setKeyButton, "Set Key", library.keyCapture);
}

// Resolves the list, the selected id and the scroll position to indices, lets layoutLispPanel
// place everything, then paints from that one layout. The details come last and use the same
// entries.
void paintLibraryListing(SidePanelRows& rows, const SidePanelFrame& f, const CanvasRect& panel,
                         const LispLibraryView& library) {
  // A null list is treated as an empty one. The static vector gives the reference something that
  // outlives the statement, and as both branches are lvalues the list is not copied.
  static const std::vector<LispLibraryEntry> kNoEntries;
  const std::vector<LispLibraryEntry>& entries = library.entries ? *library.entries : kNoEntries;
  // The selection is looked up over the whole list, not only the rows shown.
  std::optional<std::size_t> selectedIndex;
  // Id 0 means nothing is selected. An id that is no longer in the list also leaves the index
  // empty, so both cases end in the "Select a LISP" hint.
  if (library.selectedId != 0) {
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const LispLibraryEntry& e) {
      return e.id == library.selectedId;
    });
    if (found != entries.end()) selectedIndex = static_cast<std::size_t>(found - entries.begin());
  }
  // The clamp is done in 64 bits before the cast, so the narrowed value cannot exceed the list
  // size: with 12 scripts a firstRow of 40 becomes 12.
  const std::size_t first =
      static_cast<std::size_t>(std::min<std::uint64_t>(library.firstRow, entries.size()));
  const LispLibraryPanelLayout page = layoutLispPanel(panel, entries.size(), first, selectedIndex);

  rows.propertyRow(f.top + 86.0f, "Library", std::to_string(entries.size()) + " script(s)");
  rows.text("Add AutoLISP .LSP files to the folder below, then press Rescan.", page.hintBox,
            textMutedColor());
  rows.fillRounded(page.folderBox, 6.0f, inputFieldColor());
  rows.outlineRounded(page.folderBox, 6.0f, borderColor(), 1.0f);
  const CanvasRect& box = page.folderBox;
  rows.text(
      library.folder.empty() ? std::string("LISP folder unavailable") : widenUtf8(library.folder),
      {box.left + 8.0f, box.top + 2.8f, box.right - 8.0f, box.bottom - 2.8f}, textMutedColor());
  rows.smallButton(page.openFolderButton, "Open Folder", false);
  rows.smallButton(page.rescanButton, "Rescan", false);
  // row.entry indexes the list with no bounds check, so the layout must have been made from the
  // size of this same list.
  for (const LispPanelRow& row : page.rows)
    paintScriptRow(rows, row, entries[row.entry]);
  paintScriptDetails(rows, f, page, library, selectedIndex ? &entries[*selectedIndex] : nullptr);
}

}  // namespace

// Picks one view in a fixed order: SUCH results, object view, command collision, library listing.
// All drawing goes through rows, which is why the renderer parameter has no name.
void paintPropTab(UiRenderer&, SidePanelRows& rows, const SidePanelFrame& f,
                  const CanvasRect& panel, const Document& document,
                  const LispLibraryView* lispLibrary) {
  // Returns before the Object and LISP buttons are drawn, so the view switch is absent while SUCH
  // results are shown.
  if (document.suchResults.active != 0) {
    paintSuchResults(rows, f, document);
    return;
  }
  // A null library falls back to the object view. The dereferences further down rely on this: they
  // are reached only when lispView is true, and so the pointer is not null.
  const bool lispView = lispLibrary && lispLibrary->lispViewActive;
  rows.smallButton(f.leftHalf(52.0f, 28.0f), "Object", !lispView);
  rows.smallButton(f.rightHalf(52.0f, 28.0f), "LISP", lispView);
  if (!lispView) {
    paintObjectView(rows, f, document);
    return;
  }
  // A non-empty message is the sign of a pending collision, and it replaces the listing until the
  // message is cleared.
  if (!lispLibrary->collisionMessage.empty()) {
    // The layout is made for an empty list because the prompt uses just its hint box and decision
    // rows.
    const LispLibraryPanelLayout page = layoutLispPanel(panel, 0, 0, std::nullopt);
    paintCollisionPrompt(rows, f, page, *lispLibrary);
    return;
  }
  paintLibraryListing(rows, f, panel, *lispLibrary);
}

}  // namespace kv::ui
