// The plot-style editor's state, window and commands: every command but CANCEL first commits the
// page fields into the selected entry and does nothing more when they are refused.
#include "app/plot_style_editor/ctb_editor_dialog.h"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "app/plot_style_editor/aci_selection.h"
#include "app/plot_style_editor/ctb_editor_fonts.h"
#include "app/plot_style_editor/ctb_editor_layout.h"
#include "app/plot_style_editor/plot_style_presets.h"
#include "core/text/format_fixed.h"
#include "platform/text/ui_text.h"
#include "platform/ui/window_host.h"
#include "plot/plot_styles/ctb_file.h"
#include "plot/plot_styles/plot_table_file.h"
#include "text/ascii_text.h"

namespace kv {
namespace {

constexpr unsigned kCtbDefaultDpi = 96;
constexpr int kCtbAciCount = 255;
// The edits' text and background are palette colours 4 and 3, at the normal font's size.
constexpr std::size_t kCtbFieldText = 4;
constexpr std::size_t kCtbFieldBackground = 3;
constexpr int kCtbFieldFontSize = 15;
constexpr char kCtbColorTitle[] = "Choose color";
constexpr char kCtbOpenTitle[] = "Open plot style";
constexpr int kCtbPresetFieldHeight = 30;

// A field's text as the editor reads it: at most kCtbFieldTextLimit bytes.
std::string ctbFieldText(const platform::ui::FormWindow& window, int id) {
  std::string text = window.text(id);
  if (text.size() > kCtbFieldTextLimit) text.resize(kCtbFieldTextLimit);
  return text;
}

}  // namespace

// The toggles keep their default values here; they take the selected entry's values when onCreate
// loads it into the controls.
CtbEditorState makeCtbEditorState(const PlotStyleTable& table, std::uint8_t theme) {
  CtbEditorState state;
  state.table = table;
  state.palette = ui::dialogPalette(theme);
  return state;
}

std::uint32_t ctbPlotColorBeforeScreening(const PlotStyleEntry& entry, int aci) {
  return entry.useObjectColor ? aciSourceColor(aci) : (entry.rgb & 0xFFFFFFu);
}

CtbEditorDialog::CtbEditorDialog(CtbEditorState state) : state_(std::move(state)) {}

CtbEditorDialog::~CtbEditorDialog() = default;

// Static because the window is described before it exists; the colours come from the palette
// already built into the dialog's state.
platform::ui::FormWindowSpec CtbEditorDialog::spec(const ui::DialogPalette& palette) {
  using platform::ui::FormControlKind;
  platform::ui::FormWindowSpec spec;
  spec.title = kCtbEditorTitle;
  spec.width = kCtbClientWidth;
  spec.height = kCtbClientHeight;
  spec.cancelId = kCtbCancel;
  // Layout units are pixels at 96 dpi, so 144 dpi gives a scale of 1.5.
  spec.scaleFor = [](unsigned dpi, int, int) { return dpi / static_cast<double>(kCtbDefaultDpi); };
  spec.fieldLook = platform::ui::FormFieldLook{palette[kCtbFieldText], palette[kCtbFieldBackground],
                                               kCtbFieldFontSize};
  const auto place = [&spec](int id, FormControlKind kind, std::string text) {
    // The rectangle is used without a test, so place may be called only with ids that the layout
    // knows.
    const std::optional<CtbControlRect> rect = ctbControlRect(id, spec.width, spec.height);
    spec.controls.push_back(
        {id, kind, std::move(text), rect->left, rect->top, rect->width, rect->height});
  };
  // The canvas first: the toolkit controls lie over it.
  spec.controls.push_back(
      {kCtbCanvas, FormControlKind::kCanvas, "", 0, 0, spec.width, spec.height});
  // The drop-down takes its lines as one text separated by line feeds. Their order matters:
  // presetChosen turns the line's index straight into a preset.
  std::string presets;
  for (const std::string_view name : kPlotStylePresetNames) {
    if (!presets.empty()) presets += '\n';
    presets += name;
  }
  place(kCtbPresetList, FormControlKind::kDropDown, presets);
  // The layout's height of the list includes its drop-down; the toolkit's control is the
  // closed field alone and drops its list down by itself.
  spec.controls.back().height = kCtbPresetFieldHeight;
  for (const int id : {kCtbRgbField, kCtbLineweightField, kCtbScreeningField})
    place(id, FormControlKind::kTextEntry, "");
  for (int k = 0; k < kCtbCodeFields; ++k)
    place(kCtbFirstCode + k, FormControlKind::kTextEntry, "");
  place(kCtbSelectionField, FormControlKind::kTextEntry, "1-7");
  return spec;
}

// The client size comes first because the list geometry is computed from it and the state starts
// with zeros. Showing the page hides the fields of the other pages, and loading then fills every
// field, hidden ones included, since a commit reads them all.
void CtbEditorDialog::onCreate(platform::ui::FormWindow& window) {
  state_.clientWidth = kCtbClientWidth;
  state_.clientHeight = kCtbClientHeight;
  window.select(kCtbPresetList, 0);
  showEditorPage(window);
  loadEntryIntoControls(window);
}

void CtbEditorDialog::onClick(platform::ui::FormWindow& window, int id) {
  // Esc in a toolkit control presses CANCEL.
  if (id == kCtbCancel) command(window, id);
}

// Typing only repaints; the entry itself changes at the next commit. The selection field is no
// part of an entry, so it needs no repaint.
void CtbEditorDialog::onTextChanged(platform::ui::FormWindow& window, int id) {
  if (id != kCtbSelectionField) window.redraw(kCtbCanvas);
}

void CtbEditorDialog::onSelectionChanged(platform::ui::FormWindow& window, int id) {
  if (id == kCtbPresetList) presetChosen(window);
}

// The status line is painted on the canvas, so a new text shows only after a redraw.
void CtbEditorDialog::setStatus(platform::ui::FormWindow& window, std::string_view text) {
  state_.statusText = text;
  window.redraw(kCtbCanvas);
}

// Field texts come from the window but the toggles from state_, because toggles are painted and
// have no control to ask. All pages are checked, so a bad code on a hidden page also refuses the
// commit. Success clears the status line, which is why callers set their own messages afterwards.
bool CtbEditorDialog::commitEntryFromControls(platform::ui::FormWindow& window) {
  CtbEntryFields fields;
  fields.rgb = ctbFieldText(window, kCtbRgbField);
  fields.lineweight = ctbFieldText(window, kCtbLineweightField);
  fields.screening = ctbFieldText(window, kCtbScreeningField);
  for (int k = 0; k < kCtbCodeFields; ++k)
    fields.codes[static_cast<std::size_t>(k)] = ctbFieldText(window, kCtbFirstCode + k);
  fields.useObjectColor = state_.useObjectColor;
  fields.grayscale = state_.grayscale;
  fields.dithering = state_.dithering;
  std::string error;
  PlotStyleEntry& entry = state_.table.entryForAci(static_cast<std::uint8_t>(state_.selectedAci));
  if (!commitCtbFields(fields, entry, &error)) {
    setStatus(window, error);
    return false;
  }
  setStatus(window, "");
  return true;
}

// The inverse of commitEntryFromControls. It must follow each change of the selected entry or of
// selectedAci; otherwise the next commit would write the old texts and toggles over the new entry.
// The status line is cleared last, so a message meant to stay has to be set after this call.
void CtbEditorDialog::loadEntryIntoControls(platform::ui::FormWindow& window) {
  const CtbEntryFields fields =
      ctbFieldsFromEntry(state_.table.entryForAci(static_cast<std::uint8_t>(state_.selectedAci)));
  window.setText(kCtbRgbField, fields.rgb);
  window.setText(kCtbLineweightField, fields.lineweight);
  window.setText(kCtbScreeningField, fields.screening);
  for (int k = 0; k < kCtbCodeFields; ++k)
    window.setText(kCtbFirstCode + k, fields.codes[static_cast<std::size_t>(k)]);
  state_.useObjectColor = fields.useObjectColor;
  state_.grayscale = fields.grayscale;
  state_.dithering = fields.dithering;
  setStatus(window, "");
}

// Only the page fields are switched. The preset list and the selection field are left alone and
// stay visible on all pages.
void CtbEditorDialog::showEditorPage(platform::ui::FormWindow& window) {
  for (const int id : {kCtbRgbField, kCtbLineweightField, kCtbScreeningField})
    window.setVisible(id, ctbControlPage(id) == state_.page);
  for (int k = 0; k < kCtbCodeFields; ++k)
    window.setVisible(kCtbFirstCode + k, ctbControlPage(kCtbFirstCode + k) == state_.page);
  window.redraw(kCtbCanvas);
}

// The order of the tests matters. CANCEL leaves without a commit, so bad fields cannot hold the
// user in the window. Lineweight buttons and toggles change an input first and commit afterwards.
// The remaining commands run only after a successful commit, so they start from an entry that
// matches the fields.
void CtbEditorDialog::command(platform::ui::FormWindow& window, int id) {
  if (id == kCtbCancel) {
    window.close();
    return;
  }
  if (id >= kCtbFirstWeight && id < kCtbFirstWeight + kCtbWeightButtons) {
    // The value goes into the field whatever the other fields hold; only a valid page stores it.
    window.setText(
        kCtbLineweightField,
        ui::formatFixed(kCommonLineweightsMm[static_cast<std::size_t>(id - kCtbFirstWeight)], 4));
    commitEntryFromControls(window);
    return;
  }
  // A toggle stays flipped on screen even when another field makes the commit fail; the flipped
  // value reaches the entry with the next commit that succeeds.
  bool* toggle = id == kCtbUseObjectColor ? &state_.useObjectColor
                 : id == kCtbGrayscale    ? &state_.grayscale
                 : id == kCtbDither       ? &state_.dithering
                                          : nullptr;
  if (toggle) {
    *toggle = !*toggle;
    window.redraw(kCtbCanvas);
    commitEntryFromControls(window);
    return;
  }
  // Past this point the typed values are stored, so the commands below may reload the fields or
  // replace the entry without losing valid input.
  if (!commitEntryFromControls(window)) return;
  if (id == kCtbOk) {
    // Set before closing because showCtbEditorDialog reads it once the window is gone; every other
    // way out leaves it false.
    saved_ = true;
    window.close();
  } else if (id >= kCtbFirstTab && id < kCtbFirstTab + kCtbPages) {
    state_.page = id - kCtbFirstTab;
    showEditorPage(window);
  } else if (id == kCtbChooseColor) {
    chooseColor(window);
  } else if (id == kCtbPreviousFlap || id == kCtbNextFlap) {
    // Adding 3 steps back one of the four flaps without a negative remainder: from 0 to 3, and
    // from 2 to (2 + 3) % 4 = 1.
    state_.chipFlap = (state_.chipFlap + (id == kCtbPreviousFlap ? 3 : 1)) % kCtbChipFlaps;
    window.redraw(kCtbCanvas);
  } else if (id >= kCtbFirstChip && id < kCtbFirstChip + kCtbChips) {
    PlotStyleEntry& entry = state_.table.entryForAci(static_cast<std::uint8_t>(state_.selectedAci));
    // The object colour is switched off as well, since the entry would otherwise go on plotting in
    // the source colour and the chip would have no effect.
    entry.rgb = ctbChipColor(state_.chipFlap, id - kCtbFirstChip);
    entry.useObjectColor = false;
    loadEntryIntoControls(window);
  } else if (id == kCtbApply) {
    applyStyleCopy(window);
  } else if (id == kCtbOpen) {
    openPlotStyleFile(window);
  }
}

void CtbEditorDialog::presetChosen(platform::ui::FormWindow& window) {
  const int chosen = window.selectedIndex(kCtbPresetList);
  const bool known = chosen >= 0 && chosen <= kPlotStylePresetKinds;
  if (!known || !commitEntryFromControls(window) ||
      (chosen != 0 && window.askYesNo(kCtbPresetQuestion, kCtbPresetCaption) !=
                          platform::ui::MessageBoxAnswer::kYes)) {
    window.select(kCtbPresetList, state_.presetIndex);
    return;
  }
  state_.presetIndex = chosen;
  if (chosen != 0) state_.table = plotStylePresetTable(chosen - 1);
  loadEntryIntoControls(window);
}

// Rows outside the list are clamped, so callers may pass row - 1 or a whole page without checking:
// -5 becomes 0 and 260 becomes 254. If the result is the current row, nothing is committed or
// reloaded.
void CtbEditorDialog::selectListRow(platform::ui::FormWindow& window, int row) {
  row = std::clamp(row, 0, kCtbAciCount - 1);
  if (row + 1 == state_.selectedAci) return;
  // A refused field keeps the list on the ACI it belongs to; the message says why.
  if (!commitEntryFromControls(window)) return;
  // Rows count from 0 and ACIs from 1. The commit has to come before this line, because it writes
  // into whichever entry selectedAci names.
  state_.selectedAci = row + 1;
  keepSelectedRowVisible();
  loadEntryIntoControls(window);
}

// Reached through command, which has just committed the fields, so the copy carries the values on
// screen. The fields need no reload: if the selected ACI is among the targets, it receives its own
// entry.
void CtbEditorDialog::applyStyleCopy(platform::ui::FormWindow& window) {
  std::string selection = ctbFieldText(window, kCtbSelectionField);
  for (char& c : selection)
    if (static_cast<unsigned char>(c) > 127) c = '?';
  std::string error;
  if (copyStyleToAciRange(state_.table.entries, static_cast<std::uint8_t>(state_.selectedAci),
                          selection, &error))
    setStatus(window, kCtbStyleCopied);
  else
    setStatus(window, error);
}

void CtbEditorDialog::openPlotStyleFile(platform::ui::FormWindow& window) {
  platform::ui::FileDialogRequest request;
  request.title = kCtbOpenTitle;
  request.filters = {{"Plot Styles (*.ctb;*.kvplot)", "*.ctb;*.kvplot"},
                     {"AutoCAD CTB (*.ctb)", "*.ctb"},
                     {"Kalvenor (*.kvplot)", "*.kvplot"}};
  const std::optional<platform::ui::FileChoice> choice = window.chooseFileToOpen(request);
  if (!choice) return;
  const std::filesystem::path path(choice->path);
  // Lower case makes "STYLE.CTB" take the same branch as "style.ctb". The extension alone picks
  // the reader; a name without one is refused as unsupported.
  const std::string extension = toLowerAscii(path.extension().string());
  // Read into a local table, so a failed load leaves the edited one as it was.
  PlotStyleTable loaded;
  std::string error;
  bool read = false;
  if (extension == ".ctb")
    read = readCtbFile(loaded, path, &error);
  else if (extension == ".kvplot")
    read = readPlotTableFile(loaded, path, &error);
  else
    error = kCtbUnsupportedExtension;
  if (!read) {
    setStatus(window, error);
    return;
  }
  state_.table = std::move(loaded);
  state_.presetIndex = 0;
  window.select(kCtbPresetList, 0);
  loadEntryIntoControls(window);
}

// The chooser opens on the colour the entry plots with before screening, which is the source
// colour while the object colour is in use. Cancelling changes nothing; a choice becomes the
// entry's own 24-bit colour and switches the object colour off.
void CtbEditorDialog::chooseColor(platform::ui::FormWindow& window) {
  PlotStyleEntry& entry = state_.table.entryForAci(static_cast<std::uint8_t>(state_.selectedAci));
  const std::optional<std::uint32_t> chosen =
      window.chooseColor(kCtbColorTitle, ctbPlotColorBeforeScreening(entry, state_.selectedAci));
  if (!chosen) return;
  entry.rgb = *chosen & 0xFFFFFFu;
  entry.useObjectColor = false;
  loadEntryIntoControls(window);
}

// Only whole rows count, since the division drops a partly shown one. The minimum of 1 keeps Page
// Up and Page Down moving even in a very low list.
int CtbEditorDialog::visibleListRows() const {
  const std::optional<CtbControlRect> list =
      ctbControlRect(kCtbAciList, state_.clientWidth, state_.clientHeight);
  return std::max(1, list->height / kCtbListRowHeight);
}

// Scrolls just far enough to show the selected row. With 10 rows visible and the list at 0, row 10
// moves the top to 10 - 10 + 1 = 1. The final clamp stops the top at 255 - 10 = 245, so the last
// page stays full.
void CtbEditorDialog::keepSelectedRowVisible() {
  const int row = state_.selectedAci - 1;
  const int rows = visibleListRows();
  if (row < state_.listTop) state_.listTop = row;
  if (row >= state_.listTop + rows) state_.listTop = row - rows + 1;
  state_.listTop = std::clamp(state_.listTop, 0, std::max(0, kCtbAciCount - rows));
}

// The dialog edits its own copy, and the caller's table is written only after the window ran and
// was left with SAVE CTB.
bool showCtbEditorDialog(platform::ui::WindowHost& owner, PlotStyleTable& table,
                         std::uint8_t theme) {
  CtbEditorDialog dialog(makeCtbEditorState(table, theme));
  if (!owner.runFormWindow(CtbEditorDialog::spec(dialog.state().palette), dialog)) return false;
  if (!dialog.saved()) return false;
  const PlotStyleTable& edited = dialog.state().table;
  table.assign(edited.entries, edited.name, edited.enabled);
  return true;
}

}  // namespace kv
