// A modal window of fixed controls over the main window (group frames, labels, check boxes,
// right-aligned number entries, buttons, painted swatches and painted canvases that take the
// keyboard and the mouse), laid out at logical rectangles times a scale. The window code
// describes it and handles its clicks and canvas messages; the GTK back end shows it with a
// nested main loop, so the main window's timers and posts keep running, while the owner takes
// no input.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/file_dialogs.h"
#include "platform/ui/window_host.h"
#include "platform/ui/window_message.h"

namespace kv::platform {
class ImageCanvas;
}

namespace kv::platform::ui {

enum class FormControlKind {
  kGroup,          // a titled frame around other controls
  kLabel,          // one or more lines of text, left-aligned
  kSunkenLabel,    // a label in a sunken frame
  kCheckBox,       // clicks reach the handler after the box flipped
  kNumberEntry,    // right-aligned text
  kButton,         // clicks reach the handler
  kDefaultButton,  // a button that Enter presses
  kSwatch,         // painted by the handler, focusable, clicks reach the handler
  // Painted by the handler, focused at the start; every key (Tab, arrows, Enter and Esc
  // included), character, pointer move and leave, left press and release and wheel turn
  // reaches the handler as a canvas message instead of the default and cancel buttons.
  kCanvas,
  kTextEntry,  // left-aligned text; every change the user makes reaches onTextChanged
  // A drop-down list of the text's lines, the first chosen; a choice the user makes reaches
  // onSelectionChanged.
  kDropDown,
};

// Rectangles are in 96-DPI units before scaling; id 0 marks a control nobody addresses.
struct FormControl {
  int id = 0;
  FormControlKind kind = FormControlKind::kLabel;
  std::string text;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The text entries' and drop-downs' own look: 0xRRGGBB colours and the font size in 96-DPI units.
struct FormFieldLook {
  std::uint32_t text = 0;
  std::uint32_t background = 0;
  int fontSize = 0;
};

struct FormWindowSpec {
  std::string title;
  int width = 0;  // client size in 96-DPI units
  int height = 0;
  std::vector<FormControl> controls;  // later controls lie over earlier ones
  int cancelId = 0;                   // what Esc presses
  // The scale for the owner's DPI and its monitor's work area in pixels.
  std::function<double(unsigned dpi, int workWidth, int workHeight)> scaleFor;
  // The X window class; empty keeps the program's.
  std::string windowClass;
  // When positive, the window is at most the work area less this many pixels on each axis, and
  // canvases shrink with it (the handler hears their size).
  int workAreaInset = 0;
  // Empty leaves the entries and drop-downs in the form's own look.
  std::optional<FormFieldLook> fieldLook;
};

// The open window as its handler sees it.
class FormWindow {
 public:
  virtual ~FormWindow() = default;
  virtual std::string text(int id) const = 0;
  virtual void setText(int id, std::string_view text) = 0;
  virtual bool checked(int id) const = 0;
  virtual void setChecked(int id, bool checked) = 0;
  // Paints a swatch again.
  virtual void redraw(int id) = 0;
  virtual double scale() const = 0;
  // Ends the window; the run returns once the handler's call has.
  virtual void close() = 0;
  // Modal over the form; the caption is the box's title.
  virtual void showMessageBox(std::string_view text, std::string_view caption,
                              MessageBoxIcon icon) = 0;
  // A Yes/No question with the warning icon over the form; No is the default and Esc answers
  // it, as does a question that cannot be shown.
  virtual MessageBoxAnswer askYesNo(std::string_view text, std::string_view caption) = 0;
  // A folder chosen in the folder browser; empty when cancelled.
  virtual std::optional<std::string> chooseFolder(std::string_view title) = 0;
  // The chosen line of a drop-down; -1 when none is chosen or the control is no drop-down.
  virtual int selectedIndex(int /*id*/) const { return -1; }
  // Chooses a line of a drop-down; the handler hears nothing of it.
  virtual void select(int /*id*/, int /*index*/) {}
  // Shows or hides a control; a hidden control takes no input.
  virtual void setVisible(int /*id*/, bool /*visible*/) {}
  // The colour chooser over the form, starting at initial (0xRRGGBB); empty when cancelled or
  // when it cannot be shown.
  virtual std::optional<std::uint32_t> chooseColor(std::string_view /*title*/,
                                                   std::uint32_t /*initial*/) {
    return std::nullopt;
  }
  // The Open file chooser over the form (the file must exist); empty when cancelled.
  virtual std::optional<FileChoice> chooseFileToOpen(const FileDialogRequest& /*request*/) {
    return std::nullopt;
  }
};

class FormHandler {
 public:
  virtual ~FormHandler() = default;
  // Once the controls exist, before the window shows.
  virtual void onCreate(FormWindow& window) = 0;
  virtual void onClick(FormWindow& window, int id) = 0;
  // A swatch's face on an image of its size in pixels.
  virtual void paintSwatch(int id, ImageCanvas& canvas, double scale, bool focused) = 0;
  // A canvas on an image of its size in pixels; scale is pixels per 96-DPI unit.
  virtual void paintCanvas(int /*id*/, ImageCanvas& /*canvas*/, double /*scale*/) {}
  // What happened on a canvas: kWmSize (lParam packSize in pixels), kWmKeyDown (wParam a key
  // code of virtual_keys.h), kWmChar (wParam the code point), kWmMouseMove and kWmLButtonDown
  // (lParam packPoint in pixels), kWmLButtonUp (the same), kWmMouseLeave, kWmMouseWheel
  // (wheelDelta, away from the user positive) and kWmDpiChanged (wParam the new DPI). Modifiers as
  // for window messages.
  virtual void onCanvasMessage(FormWindow& /*window*/, int /*id*/,
                               const WindowMessage& /*message*/) {}
  // The user changed a text entry's text.
  virtual void onTextChanged(FormWindow& /*window*/, int /*id*/) {}
  // The user chose a line of a drop-down.
  virtual void onSelectionChanged(FormWindow& /*window*/, int /*id*/) {}
};

}  // namespace kv::platform::ui
