// A modal window of fixed controls over the main window (group frames, labels, check boxes,
// right-aligned number entries, buttons, painted swatches and painted canvases that take the
// keyboard and the mouse), laid out at logical rectangles times a scale. The window code
// describes it and handles its clicks and canvas messages; the GTK back end shows it with a
// nested main loop, so the main window's timers and posts keep running, while the owner takes
// no input.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  // included), character, pointer move and leave, left press and wheel turn reaches the
  // handler as a canvas message instead of the default and cancel buttons.
  kCanvas,
};

// The pointer left a canvas (no point).
inline constexpr std::uint32_t kWmMouseLeave = 0x02A3;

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
  // (lParam packPoint in pixels), kWmMouseLeave, kWmMouseWheel (wheelDelta, away from the user
  // positive) and kWmDpiChanged (wParam the new DPI). Modifiers as for window messages.
  virtual void onCanvasMessage(FormWindow& /*window*/, int /*id*/,
                               const WindowMessage& /*message*/) {}
};

}  // namespace kv::platform::ui
