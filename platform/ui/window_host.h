// A top-level window as the window code drives it: a canvas over the whole client area, the
// command-line entry placed on it by the window code, timers by id, posted messages, drops and
// message boxes. The GTK back end shows it on screen; a recording back end stands in for it in
// tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/ui/file_dialogs.h"
#include "platform/ui/window_message.h"

namespace kv::platform {
class ImageCanvas;
}

namespace kv::platform::ui {

struct FormWindowSpec;
class FormHandler;

// The client area during WM_PAINT.
class PaintContext {
 public:
  virtual ~PaintContext() = default;
  // Fills the whole client area with 0xRRGGBB.
  virtual void clear(std::uint32_t rgb) = 0;
  // Shows the image at the client area's top-left corner, one image pixel per screen pixel.
  virtual void drawImage(ImageCanvas& image) = 0;
};

// Receives every message of one window. Empty means "pass": the back end does what the system
// does by default (for WM_CLOSE: destroy the window; for a key in the entry: edit the text).
class WindowProcedure {
 public:
  virtual ~WindowProcedure() = default;
  virtual std::optional<std::int64_t> handleMessage(const WindowMessage& message) = 0;
  // Key and character messages of the command-line entry, before the entry sees them.
  virtual std::optional<std::int64_t> handleCommandLineMessage(const WindowMessage& message) = 0;
};

enum class MessageBoxIcon { kError, kWarning, kInformation, kQuestion };
enum class MessageBoxAnswer { kYes, kNo, kCancel };

// The pointer shapes the window code chooses from; the GTK back end shows them by their cursor
// names "default", "crosshair", "move", "ew-resize" and "ns-resize".
enum class PointerShape { kArrow, kCross, kMove, kResizeWestEast, kResizeNorthSouth };

struct PixelPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;

  friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

class WindowHost {
 public:
  virtual ~WindowHost() = default;

  // Makes the window (not shown yet) with its canvas and command-line entry; false when no
  // display can be opened. Messages go to `procedure` from here on.
  virtual bool create(WindowProcedure& procedure, std::string_view title, int width,
                      int height) = 0;
  virtual void show() = 0;
  // Sends WM_DESTROY, then the window is gone.
  virtual void destroy() = 0;
  virtual void setTitle(std::string_view title) = 0;
  // Dots per inch of the window's monitor: 96 times its scale factor.
  virtual unsigned dpi() const = 0;
  // Repaint the whole client area (WM_PAINT follows, coalesced).
  virtual void invalidate() = 0;
  // Paints what is invalidated now, before returning (WM_PAINT on this thread), so that a long
  // operation on the UI thread still shows its progress.
  virtual void repaintNow() = 0;

  // Mouse capture: every pointer event goes to the canvas until released, even outside the
  // window. Capturing can fail (another client holds a grab); hasMouseCapture tells, and turns
  // false when the system breaks the capture.
  virtual void captureMouse() = 0;
  virtual void releaseMouse() = 0;
  virtual bool hasMouseCapture() const = 0;
  // The pointer shape over the window until the next WM_SETCURSOR.
  virtual void setCursor(PointerShape shape) = 0;
  // Where the pointer is, in client pixels (outside the window too); empty while the window
  // is not shown or the pointer is on another screen.
  virtual std::optional<PixelPoint> pointerPosition() const = 0;

  // A timer with an id that is already running restarts with the new period.
  virtual void setTimer(std::uint32_t id, std::uint32_t periodMs) = 0;
  virtual void killTimer(std::uint32_t id) = 0;
  // From any thread; delivered on the UI thread in the order posted, wParam and lParam 0.
  virtual void post(std::uint32_t message) = 0;
  virtual void acceptDrops(bool accept) = 0;
  // Ends the message loop with the exit code.
  virtual void quit(int exitCode) = 0;

  // The command line: focus with the caret at the end and no selection.
  virtual void focusCommandLine() = 0;
  // The command line: focus with its whole text selected, so typing replaces it.
  virtual void focusCommandLineSelectingAll() = 0;
  virtual bool commandLineHasFocus() const = 0;
  virtual std::string commandLineText() const = 0;
  virtual void setCommandLineText(std::string_view text) = 0;
  // Replaces the selection (or inserts at the caret), undoable like typing.
  virtual void replaceCommandLineSelection(std::string_view text) = 0;

  // Placement of the command-line entry: the rectangle in pixels of the client area, where it
  // stays until the next call (at the top-left corner, 100 by 24, before the first).
  virtual void placeCommandLine(int x, int y, int width, int height) = 0;

  // The command-line entry's look: text and background as 0xRRGGBB and the extra space between
  // characters in pixels (negative narrows). Setting the look it already has costs nothing.
  virtual void setCommandLineColours(std::uint32_t text, std::uint32_t background,
                                     int letterSpacingPx) = 0;
  // The title bar's caption, text and border colours (0xRRGGBB) where the program draws its
  // own title bar; where the window manager draws it, nothing happens.
  virtual void setTitleBarColours(std::uint32_t caption, std::uint32_t text,
                                  std::uint32_t border) = 0;
  // The user's preferred interface language as a locale name ("ko_KR.UTF-8", "en", "C").
  virtual std::string interfaceLanguage() const = 0;

  // The desktop's "gtk-enable-animations" setting; empty when it cannot be read.
  virtual std::optional<bool> animationsEnabled() const = 0;

  // Modal; with no window or display the text goes to standard error as "caption: text".
  virtual void showMessageBox(std::string_view text, std::string_view caption,
                              MessageBoxIcon icon) = 0;
  // Modal message with the information icon and OK and Cancel; true for OK (Esc, a closed box
  // or one that cannot be shown answer Cancel).
  virtual bool askOkCancel(std::string_view text, std::string_view caption) = 0;
  // Modal Yes/No/Cancel question with the warning icon; Cancel is the default and Esc answers
  // it, as does a question that cannot be shown.
  virtual MessageBoxAnswer askYesNoCancel(std::string_view text, std::string_view caption) = 0;

  // Questions and file dialogs of the document tabs and file operations; all modal.
  // A Yes/No question with the warning icon; No is the default and Esc answers it, as does a
  // question that cannot be shown (kCancel never comes back).
  virtual MessageBoxAnswer askYesNo(std::string_view text, std::string_view caption) = 0;
  // The same question with the question icon, for an offer rather than a warning.
  virtual MessageBoxAnswer askYesNoQuestion(std::string_view text, std::string_view caption) = 0;
  // Open: the chosen file must exist. Empty when cancelled or the dialog cannot be shown.
  virtual std::optional<FileChoice> chooseFileToOpen(const FileDialogRequest& request) = 0;
  // Save: an existing file is replaced only after the user confirmed it.
  virtual std::optional<FileChoice> chooseFileToSave(const FileDialogRequest& request) = 0;
  // The id of the link chosen, kCommandLinkCancelled (Esc, Cancel, closed) or
  // kCommandLinkUnavailable.
  virtual int showCommandLinkDialog(const CommandLinkDialog& dialog) = 0;
  virtual RadioChoiceAnswer showRadioChoiceDialog(const RadioChoiceDialog& dialog) = 0;
  // A modal form window over this one (platform/ui/form_window.h); false when it could not be
  // shown, else true once it has closed.
  virtual bool runFormWindow(const FormWindowSpec& spec, FormHandler& handler) = 0;
};

}  // namespace kv::platform::ui
