// The Settings window's controls, the interplay of its switches, its swatches and the commit of
// Apply and OK.
#include "app/settings_window.h"

#include <cmath>
#include <system_error>

#include "app/shell/theme/ui_theme.h"
#include "platform/gfx/canvas.h"
#include "platform/text/ui_text.h"
#include "render/chrome/theme_colors.h"

namespace kv::ui {
namespace {

namespace form = platform::ui;
using Kind = form::FormControlKind;

// Unscaled units, the same as the control rectangles in spec(). The right-hand groups end at 362 +
// 360 = 722 and the bottom buttons at 430 + 30 = 460, so both stay inside the client area.
constexpr int kClientWidth = 740;
constexpr int kClientHeight = 480;
constexpr char kSettingsCaption[] = "Kalvenor Settings";
constexpr char kFolderBrowserTitle[] = "Choose a local SHX folder (files stay in place)";
constexpr char kFolderRefused[] = "Select an accessible real folder.";
constexpr char kFolderRefusedCaption[] = "External SHX fonts";
constexpr char kSwatchFontFamily[] = "NanumGothic";

// Ties a swatch control to its theme and caption. onClick() and paintSwatch() search the table by
// id.
struct SwatchTheme {
  int id;
  UiTheme theme;
  const char* name;
};
// spec() takes the captions by position, so a reordered row would put the wrong caption on a
// control there.
constexpr SwatchTheme kSwatches[] = {{kSwatchLight, UiTheme::Light, "Off-white"},
                                     {kSwatchLavender, UiTheme::Lavender, "Lavender"},
                                     {kSwatchCoral, UiTheme::Coral, "Coral"},
                                     {kSwatchCharcoal, UiTheme::Dark, "Charcoal"}};

// The check boxes in the order of the settings record's flags.
constexpr int kFlagBoxes[] = {
    kRulerVisibleBox, kRulerTick100Box, kRulerTick1000Box, kRulerTick10000Box, kGridVisibleBox,
    kSnapMasterBox,   kGridSnapBox,     kObjectSnapBox,    kOrthoBox,          kPolarBox};
// Paired with kFlagBoxes by index: entry 5 ties kSnapMasterBox to snapMaster. A new flag goes into
// both tables at the same place. The loops run to the size of kFlagBoxes, so a shorter table here
// would be read past its end.
constexpr bool SettingsFields::*kFlagFields[] = {
    &SettingsFields::rulerVisible,   &SettingsFields::rulerTick100, &SettingsFields::rulerTick1000,
    &SettingsFields::rulerTick10000, &SettingsFields::gridVisible,  &SettingsFields::snapMaster,
    &SettingsFields::gridSnap,       &SettingsFields::objectSnap,   &SettingsFields::ortho,
    &SettingsFields::polar};

// Numbers travel as text in both directions. load() writes the strings into the entries, and
// commit() reads them back for validateSettingsFields() to check and turn into a state.
struct NumberField {
  int id;
  std::string SettingsFields::*field;
};
constexpr NumberField kNumberFields[] = {
    {kButtonScaleField, &SettingsFields::buttonScale},
    {kUiSpacingField, &SettingsFields::uiSpacing},
    {kTextTrackingField, &SettingsFields::textTracking},
    {kSnapSpacingField, &SettingsFields::gridSnapSpacing},
    {kPolarIncrementField, &SettingsFields::polarIncrement},
    {kWorkPlaneAngleField, &SettingsFields::workPlaneAngle},
};

platform::CanvasColor opaque(std::uint32_t rgb) {
  return colorWithAlpha(rgb, 1.0f);
}

}  // namespace

form::FormWindowSpec NativeSettingsWindow::spec() {
  form::FormWindowSpec s;
  s.title = kSettingsWindowTitle;
  s.width = kClientWidth;
  s.height = kClientHeight;
  s.cancelId = kCancelButton;
  s.scaleFor = settingsWindowScale;
  // Each row gives id, kind, caption, then x, y, width and height. Id 0 marks groups and labels
  // that no method addresses; the other ids are how onClick(), load() and commit() reach a
  // control. The swatches are 72 wide at a step of 77, which leaves gaps of 5 and ends the last
  // one at 337, inside its group's right edge at 346.
  s.controls = {
      {0, Kind::kGroup, "Display / UI", 18, 14, 328, 242},
      {0, Kind::kLabel, "Appearance / theme", 34, 32, 260, 19},
      {kSwatchLight, Kind::kSwatch, kSwatches[0].name, 34, 52, 72, 36},
      {kSwatchLavender, Kind::kSwatch, kSwatches[1].name, 111, 52, 72, 36},
      {kSwatchCoral, Kind::kSwatch, kSwatches[2].name, 188, 52, 72, 36},
      {kSwatchCharcoal, Kind::kSwatch, kSwatches[3].name, 265, 52, 72, 36},
      {0, Kind::kLabel, "Button scale", 34, 99, 180, 22},
      {kButtonScaleField, Kind::kNumberEntry, "", 222, 96, 92, 24},
      {0, Kind::kLabel, "UI spacing", 34, 129, 180, 22},
      {kUiSpacingField, Kind::kNumberEntry, "", 222, 126, 92, 24},
      {0, Kind::kLabel, "Text tracking (DIP)", 34, 159, 180, 22},
      {kTextTrackingField, Kind::kNumberEntry, "", 222, 156, 92, 24},
      {kRulerVisibleBox, Kind::kCheckBox, "Ruler visible", 34, 192, 132, 24},
      {kRulerTick100Box, Kind::kCheckBox, "100 mm", 34, 222, 82, 24},
      {kRulerTick1000Box, Kind::kCheckBox, "1,000 mm", 122, 222, 94, 24},
      {kRulerTick10000Box, Kind::kCheckBox, "10,000 mm", 220, 222, 106, 24},
      {0, Kind::kGroup, "Drafting / Grid & Snap (current drawing)", 362, 14, 360, 344},
      {kGridVisibleBox, Kind::kCheckBox, "Grid visible", 378, 40, 132, 24},
      {kSnapMasterBox, Kind::kCheckBox, "Snap master", 530, 40, 132, 24},
      {kGridSnapBox, Kind::kCheckBox, "Grid snap", 378, 70, 132, 24},
      {kObjectSnapBox, Kind::kCheckBox, "Object snap", 530, 70, 132, 24},
      {kOrthoBox, Kind::kCheckBox, "Ortho", 378, 100, 132, 24},
      {kPolarBox, Kind::kCheckBox, "Polar", 530, 100, 132, 24},
      {0, Kind::kLabel, "Snap spacing (mm)", 378, 141, 184, 22},
      {kSnapSpacingField, Kind::kNumberEntry, "", 570, 138, 112, 24},
      {0, Kind::kLabel, "Polar increment (deg)", 378, 177, 184, 22},
      {kPolarIncrementField, Kind::kNumberEntry, "", 570, 174, 112, 24},
      {0, Kind::kLabel, "Work-plane angle (deg)", 378, 213, 184, 22},
      {kWorkPlaneAngleField, Kind::kNumberEntry, "", 570, 210, 112, 24},
      {0, Kind::kLabel,
       "Grid remains viewport-wide. Canonical #898989 is rendered two attenuation steps darker.",
       378, 258, 318, 54},
      {0, Kind::kGroup, "Commands", 18, 274, 328, 126},
      {kEnterRecallsBox, Kind::kCheckBox, "Enter recalls command history", 34, 302, 280, 24},
      {0, Kind::kLabel, "Alias", 34, 340, 70, 22},
      {0, Kind::kSunkenLabel, "OF  ->  OFFSET", 106, 336, 190, 26},
      {0, Kind::kGroup, "CAD font locations (read-only, SHX only)", 362, 365, 360, 60},
      {kAddShxFolderButton, Kind::kButton, "+ 외부 폰트 폴더 지정", 374, 385, 177, 27},
      {kClearShxFoldersButton, Kind::kButton, "Clear", 558, 385, 53, 27},
      {kShxFolderCountLabel, Kind::kLabel, "0 folder(s) registered", 615, 390, 105, 25},
      {kRestoreDefaultsButton, Kind::kButton, "Restore Defaults", 18, 430, 126, 30},
      {kApplyButton, Kind::kButton, "Apply", 432, 430, 82, 30},
      {kOkButton, Kind::kDefaultButton, "OK", 522, 430, 82, 30},
      {kCancelButton, Kind::kButton, "Cancel", 612, 430, 82, 30},
  };
  return s;
}

NativeSettingsWindow::NativeSettingsWindow(SettingsState& state, ApplyCallback apply)
    : state_(state), apply_(std::move(apply)) {}

NativeSettingsWindow::~NativeSettingsWindow() = default;

// Returns true only when OK was pressed and its values passed validation. Apply followed by Cancel
// returns false although the callback has already received the applied values, so false does not
// mean that nothing changed.
bool NativeSettingsWindow::run(platform::ui::WindowHost& host, SettingsState& state,
                               ApplyCallback apply) {
  NativeSettingsWindow window(state, std::move(apply));
  const form::FormWindowSpec layout = spec();
  if (!host.runFormWindow(layout, window)) return false;
  return window.okPressed_;
}

void NativeSettingsWindow::onCreate(form::FormWindow& window) {
  load(window, state_);
}

// Used both on opening and by Restore Defaults. It fills the controls and the pending theme and
// folder list but leaves state_ alone, so defaults that are loaded and then cancelled have no
// effect.
void NativeSettingsWindow::load(form::FormWindow& window, const SettingsState& shown) {
  selectTheme(window, shown.themeId);
  const SettingsFields fields = settingsFieldsOf(shown);
  for (const NumberField& number : kNumberFields)
    window.setText(number.id, fields.*number.field);
  for (std::size_t i = 0; i < std::size(kFlagBoxes); ++i)
    window.setChecked(kFlagBoxes[i], fields.*kFlagFields[i]);
  window.setChecked(kEnterRecallsBox, shown.enterRecallsHistory);
  folders_ = shown.externalShxFolders;
  showFolderCount(window);
}

// The selection is stored before the redraw because paintSwatch() compares against it. All
// swatches are redrawn, since the old choice has to lose its frame as well as the new one gain it.
void NativeSettingsWindow::selectTheme(form::FormWindow& window, UiTheme theme) {
  selectedTheme_ = theme;
  for (const SwatchTheme& swatch : kSwatches)
    window.redraw(swatch.id);
}

// Counts the pending list, which may differ from the committed one until Apply or OK.
void NativeSettingsWindow::showFolderCount(form::FormWindow& window) {
  window.setText(kShxFolderCountLabel, std::to_string(folders_.size()) + " folder(s) registered");
}

// Keeps the controls consistent while the user edits; values leave the window only through
// commit(). The swatches are looked up first, and other ids without a case are ignored.
void NativeSettingsWindow::onClick(form::FormWindow& window, int id) {
  for (const SwatchTheme& swatch : kSwatches)
    if (id == swatch.id) return selectTheme(window, swatch.theme);
  switch (id) {
    case kGridSnapBox:
    case kObjectSnapBox:
      // Turning a snap on brings the master switch with it; turning it off leaves the master as it
      // is. applySettings() enforces the same rule on the drawing.
      if (window.checked(id)) window.setChecked(kSnapMasterBox, true);
      return;
    case kOrthoBox:
      // Ortho and polar clear each other only when one is switched on, so both may be off
      // together.
      if (window.checked(kOrthoBox)) window.setChecked(kPolarBox, false);
      return;
    case kPolarBox:
      if (window.checked(kPolarBox)) window.setChecked(kOrthoBox, false);
      return;
    case kAddShxFolderButton:
      return addShxFolder(window);
    case kClearShxFoldersButton:
      // Empties only the pending list; the registered folders stay until the next commit.
      folders_.clear();
      return showFolderCount(window);
    case kRestoreDefaultsButton:
      return load(window, defaultSettingsState());
    case kApplyButton:
      // The result is not needed: commit() has already shown the message for a refused entry, and
      // the window stays open either way.
      commit(window);
      return;
    case kOkButton:
      // A refused entry keeps the window open with the typed text in place, so the user can
      // correct it.
      if (!commit(window)) return;
      okPressed_ = true;
      window.close();
      return;
    case kCancelButton:
      // Drops the edits made since the last successful Apply; what that Apply handed over stays in
      // force.
      window.close();
      return;
    default:
      return;
  }
}

// Adds a chosen folder to the pending list in a normalised form, at most once. A cancelled chooser
// changes nothing.
void NativeSettingsWindow::addShxFolder(form::FormWindow& window) {
  const std::optional<std::string> chosen = window.chooseFolder(kFolderBrowserTitle);
  if (!chosen) return;
  std::error_code error;
  const std::filesystem::path path(*chosen);
  // A link could be pointed elsewhere after it was registered; only the folder itself counts.
  const bool realFolder = !path.empty() && std::filesystem::is_directory(path, error) &&
                          !std::filesystem::is_symlink(path, error);
  // The error_code overloads do not throw on a file system error. A path that is missing or cannot
  // be examined makes is_directory() return false, and so ends in this message.
  if (!realFolder) {
    window.showMessageBox(kFolderRefused, kFolderRefusedCaption,
                          platform::ui::MessageBoxIcon::kWarning);
    return;
  }
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) absolute = path;
  // Purely textual, so that different spellings compare equal below: /fonts/./shx and
  // /fonts/a/../shx both become /fonts/shx.
  absolute = absolute.lexically_normal();
  for (const std::filesystem::path& present : folders_)
    if (present == absolute) return showFolderCount(window);
  folders_.push_back(std::move(absolute));
  showFolderCount(window);
}

// Reads the controls, validates them as a whole, then stores the result and passes it to the
// callback. On a refused entry it returns false before state_ or the callback is touched, so
// settings are never half applied.
bool NativeSettingsWindow::commit(form::FormWindow& window) {
  SettingsFields fields;
  for (const NumberField& number : kNumberFields)
    fields.*number.field = window.text(number.id);
  for (std::size_t i = 0; i < std::size(kFlagBoxes); ++i)
    fields.*kFlagFields[i] = window.checked(kFlagBoxes[i]);
  fields.enterRecallsHistory = window.checked(kEnterRecallsBox);
  // Validation writes into a copy, so whatever it has filled in before refusing an entry does not
  // reach state_.
  SettingsState validated = state_;
  std::string message;
  if (!validateSettingsFields(fields, validated, &message)) {
    window.showMessageBox(message, kSettingsCaption, platform::ui::MessageBoxIcon::kWarning);
    return false;
  }
  // The theme and the folders have no entry in SettingsFields; their pending values live in
  // members that the clicks keep up to date.
  validated.themeId = selectedTheme_;
  validated.externalShxFolders = folders_;
  state_ = std::move(validated);
  // An empty callback is allowed; the values are then only stored.
  if (apply_) apply_(state_);
  return true;
}

// Paints a swatch in the colours of the theme it offers, not those of the theme in use. An id
// outside the table would give the light palette and no caption.
void NativeSettingsWindow::paintSwatch(int id, platform::ImageCanvas& canvas, double scale,
                                       bool focused) {
  UiTheme theme = UiTheme::Light;
  const char* name = "";
  for (const SwatchTheme& swatch : kSwatches) {
    if (swatch.id != id) continue;
    theme = swatch.theme;
    name = swatch.name;
  }
  const ThemePalette& palette = themePalette(theme);
  const bool selected = theme == selectedTheme_;
  const auto s = static_cast<float>(scale);
  const auto w = static_cast<float>(canvas.width());
  const auto h = static_cast<float>(canvas.height());

  canvas.fillRect({0.0f, 0.0f, w, h}, platform::SolidBrush(opaque(palette.panelBackground)));
  // The frame is two units thick when selected and one otherwise, in whole pixels and never below
  // one. At scale 1.5 that gives 3 and 2 pixels; at 0.4 an unselected frame rounds to 0 and is
  // raised to 1.
  const float pen = std::max(1.0f, std::round(selected ? 2.0f * s : s));
  const platform::SolidBrush frame(opaque(selected ? palette.accent : palette.border));
  // Rectangles are given as left, top, right, bottom. The four edges overlap at the corners, which
  // does not show because the brush is opaque.
  canvas.fillRect({0.0f, 0.0f, w, pen}, frame);
  canvas.fillRect({0.0f, h - pen, w, h}, frame);
  canvas.fillRect({0.0f, 0.0f, pen, h}, frame);
  canvas.fillRect({w - pen, 0.0f, w, h}, frame);
  const platform::SolidBrush accent(opaque(palette.accent));
  // At scale 1 on a 72 by 36 swatch the strip covers x 4 to 68 and y 4 to 9; the caption's box
  // starts just below it at y 10.
  canvas.fillRect({4.0f * s, 4.0f * s, w - 4.0f * s, 9.0f * s}, accent);

  long fontPixels = std::lround(12.0 * scale);
  // Keeps the caption from shrinking below 9 pixels: scale 0.5 gives 6, which becomes 9, while
  // scale 1 keeps its 12.
  if (fontPixels < 10) fontPixels = 9;
  // The swatches share one font, rebuilt only when the scale changes. If both families fail, the
  // pointer stays empty and the next paint tries again, even at the same scale.
  if (!swatchFont_ || swatchFontScale_ != scale) {
    swatchFont_ = platform::UiTextFormat::create(nullptr, kSwatchFontFamily,
                                                 static_cast<double>(fontPixels), 400, "ko");
    if (!swatchFont_)
      swatchFont_ = platform::UiTextFormat::create(nullptr, "Sans", static_cast<double>(fontPixels),
                                                   400, "en");
    swatchFontScale_ = scale;
  }
  // Without a font the swatch still shows its colours and frame, just no caption.
  if (swatchFont_) {
    swatchFont_->setAlignment(platform::TextAlignment::Center);
    swatchFont_->draw(canvas, name, {4.0f * s, 10.0f * s, w - 4.0f * s, h - 2.0f * s},
                      opaque(palette.text), 0.0);
  }
  if (selected) canvas.fillRect({w - 12.0f * s, 5.0f * s, w - 7.0f * s, 9.0f * s}, accent);
  // The focus lines are one pixel thick at any scale. Their inset of three units leaves room for
  // the selected frame, which takes about two.
  if (focused) {
    const platform::SolidBrush mark(opaque(palette.textMuted));
    const float inset = 3.0f * s;
    canvas.fillRect({inset, inset, w - inset, inset + 1.0f}, mark);
    canvas.fillRect({inset, h - inset - 1.0f, w - inset, h - inset}, mark);
    canvas.fillRect({inset, inset, inset + 1.0f, h - inset}, mark);
    canvas.fillRect({w - inset - 1.0f, inset, w - inset, h - inset}, mark);
  }
}

}  // namespace kv::ui
