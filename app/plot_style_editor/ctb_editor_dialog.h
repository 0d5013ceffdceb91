// The plot-style editor ("Kalvenor  |  CTB Authoring"): a modal window over the main window in
// which the user edits a copy of a plot-style table entry by entry over four pages, with presets,
// colour chips, the colour chooser, a style copy onto a list of ACI numbers, the loading of a
// plot-style file and a live preview. The edits and the preset list are toolkit controls; the
// rest is painted on one canvas over the whole client area.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/plot_style_editor/ctb_editor_fields.h"
#include "app/shell/theme/ui_theme.h"
#include "platform/gfx/canvas.h"
#include "platform/text/ui_text.h"
#include "platform/ui/form_window.h"
#include "plot/plot_styles/plot_style_table.h"

namespace kv {

namespace platform::ui {
class WindowHost;
}

inline constexpr char kCtbEditorTitle[] = "Kalvenor  |  CTB Authoring";
inline constexpr std::string_view kCtbPresetQuestion =
    "Replace all 255 ACI plot-style entries with the selected preset?";
inline constexpr std::string_view kCtbPresetCaption = "Apply CTB preset";
inline constexpr std::string_view kCtbStyleCopied = "Style copied to the selected ACI range.";
inline constexpr std::string_view kCtbUnsupportedExtension = "Unsupported plot-style extension";

// What the editor works on.
struct CtbEditorState {
  PlotStyleTable table;  // the copy being edited
  ui::DialogPalette palette{};
  int selectedAci = 1;  // 1..255
  int page = 0;         // 0 COLOR, 1 LINE, 2 OUTPUT, 3 PREVIEW
  int presetIndex = 0;  // the preset list's accepted line, 0..4
  int chipFlap = 0;     // 0..3
  std::string statusText;
  // The painted toggles: use object colour, grayscale and dither.
  bool useObjectColor = true;
  bool grayscale = false;
  bool dithering = true;
  int listTop = 0;      // the first ACI list row shown, 0-based
  int pressedId = 0;    // the painted button held down, 0 for none
  int clientWidth = 0;  // layout units
  int clientHeight = 0;
};

// The state built for a table and a theme index (1 dark, 2 lavender, 3 coral, else light).
CtbEditorState makeCtbEditorState(const PlotStyleTable& table, std::uint8_t theme);

// The plot colour before screening: the source colour when the entry uses the object colour.
std::uint32_t ctbPlotColorBeforeScreening(const PlotStyleEntry& entry, int aci);

class CtbEditorDialog final : public platform::ui::FormHandler {
 public:
  explicit CtbEditorDialog(CtbEditorState state);
  ~CtbEditorDialog() override;

  // The window: its title, size and controls.
  static platform::ui::FormWindowSpec spec(const ui::DialogPalette& palette);

  const CtbEditorState& state() const { return state_; }
  // True once SAVE CTB committed the fields and closed the window.
  bool saved() const { return saved_; }

  // A control's command, as a click on it (or a change of the lists) gives it.
  void command(platform::ui::FormWindow& window, int id);
  // The fields validated and written into the selected entry; false with the message in the
  // status line.
  bool commitEntryFromControls(platform::ui::FormWindow& window);
  // The fields set from the selected entry; the status line cleared.
  void loadEntryIntoControls(platform::ui::FormWindow& window);
  // Shows the page's own controls only.
  void showEditorPage(platform::ui::FormWindow& window);
  // The ACI list on another row (0-based), as a click or a key chooses it.
  void selectListRow(platform::ui::FormWindow& window, int row);

  // The whole client area in layout units.
  void paint(platform::Canvas& canvas);

  void onCreate(platform::ui::FormWindow& window) override;
  void onClick(platform::ui::FormWindow& window, int id) override;
  void paintSwatch(int, platform::ImageCanvas&, double, bool) override {}
  void paintCanvas(int id, platform::ImageCanvas& canvas, double scale) override;
  void onCanvasMessage(platform::ui::FormWindow& window, int id,
                       const platform::ui::WindowMessage& message) override;
  void onTextChanged(platform::ui::FormWindow& window, int id) override;
  void onSelectionChanged(platform::ui::FormWindow& window, int id) override;

 private:
  struct Fonts;
  void presetChosen(platform::ui::FormWindow& window);
  void openPlotStyleFile(platform::ui::FormWindow& window);
  void applyStyleCopy(platform::ui::FormWindow& window);
  void chooseColor(platform::ui::FormWindow& window);
  void setStatus(platform::ui::FormWindow& window, std::string_view text);
  void keepSelectedRowVisible();
  int visibleListRows() const;
  void onKey(platform::ui::FormWindow& window, std::uint32_t key);
  void onPress(platform::ui::FormWindow& window, double x, double y);
  void onRelease(platform::ui::FormWindow& window, double x, double y);
  // The painted control under a point, 0 for none.
  int paintedControlAt(double x, double y) const;

  void paintPage(platform::Canvas& canvas);
  void paintLivePreview(platform::Canvas& canvas, const platform::CanvasRect& rect);
  void paintAciList(platform::Canvas& canvas);
  void paintEditorButton(platform::Canvas& canvas, int id);
  void drawText(platform::Canvas& canvas, const platform::CanvasRect& rect, std::string_view text,
                platform::UiTextFormat* format, std::uint32_t rgb,
                platform::TextAlignment alignment = platform::TextAlignment::Leading);
  bool ensureFonts();

  CtbEditorState state_;
  bool saved_ = false;
  double scale_ = 1.0;  // pixels per layout unit of the last paint
  std::unique_ptr<Fonts> fonts_;
};

// Runs the editor over the owner: true when the user left with SAVE CTB, the table then holding
// the edited entries, name and enabled flag; false (the table untouched) when it was cancelled,
// closed or could not be shown.
bool showCtbEditorDialog(platform::ui::WindowHost& owner, PlotStyleTable& table,
                         std::uint8_t theme);

}  // namespace kv
