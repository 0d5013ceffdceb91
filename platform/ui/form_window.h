// A modal window of fixed controls over the main window (group frames, labels, check boxes,
// right-aligned number entries, buttons and painted swatches), laid out at logical rectangles
// times a scale. The window code describes it and handles its clicks; the GTK back end shows it
// with a nested main loop, so the main window's timers and posts keep running.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/window_host.h"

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

struct FormWindowSpec {
  std::string title;
  int width = 0;  // client size in 96-DPI units
  int height = 0;
  std::vector<FormControl> controls;  // later controls lie over earlier ones
  int cancelId = 0;                   // what Esc presses
  // The scale for the owner's DPI and its monitor's work area in pixels.
  std::function<double(unsigned dpi, int workWidth, int workHeight)> scaleFor;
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
};

}  // namespace kv::platform::ui
