// The window host on GTK 3: a top-level window with a drawing area and an entry over it, run by
// a plain GTK main loop (no application object, no session bus).
#pragma once

#include <memory>

#include "platform/ui/window_host.h"

namespace kv::platform::ui {

// Implements WindowHost with GTK 3 widgets while keeping GTK's own types out of this header. A
// caller creates the window with a WindowProcedure to receive its messages, shows it, and runs the
// loop until quit() ends it. Everything the object holds sits behind state_, which the host's
// methods share with the signal handlers and timer callbacks.
class GtkWindowHost final : public WindowHost {
 public:
  GtkWindowHost();
  // Must be defined where State is complete, because unique_ptr can delete only a type whose
  // definition it sees.
  ~GtkWindowHost() override;
  // Declaring the copies deleted also suppresses the implicit moves, so one host keeps its State
  // for life.
  GtkWindowHost(const GtkWindowHost&) = delete;
  GtkWindowHost& operator=(const GtkWindowHost&) = delete;

  // Runs the loop until quit() (at once when quit() came first); returns quit()'s exit code.
  int runMessageLoop();

  bool create(WindowProcedure& procedure, std::string_view title, int width, int height) override;
  void show() override;
  void destroy() override;
  void setTitle(std::string_view title) override;
  unsigned dpi() const override;
  void invalidate() override;
  void repaintNow() override;
  void captureMouse() override;
  void releaseMouse() override;
  bool hasMouseCapture() const override;
  void setCursor(PointerShape shape) override;
  std::optional<PixelPoint> pointerPosition() const override;
  void setTimer(std::uint32_t id, std::uint32_t periodMs) override;
  void killTimer(std::uint32_t id) override;
  // GTK 3 belongs to the thread running the main loop; other threads reach the window through
  // here.
  void post(std::uint32_t message) override;
  void acceptDrops(bool accept) override;
  void quit(int exitCode) override;
  void focusCommandLine() override;
  void focusCommandLineSelectingAll() override;
  bool commandLineHasFocus() const override;
  std::string commandLineText() const override;
  void setCommandLineText(std::string_view text) override;
  void replaceCommandLineSelection(std::string_view text) override;
  void placeCommandLine(int x, int y, int width, int height) override;
  void setCommandLineColours(std::uint32_t text, std::uint32_t background,
                             int letterSpacingPx) override;
  void setTitleBarColours(std::uint32_t caption, std::uint32_t text, std::uint32_t border) override;
  std::string interfaceLanguage() const override;
  std::optional<bool> animationsEnabled() const override;
  void showMessageBox(std::string_view text, std::string_view caption,
                      MessageBoxIcon icon) override;
  bool askOkCancel(std::string_view text, std::string_view caption) override;
  MessageBoxAnswer askYesNoCancel(std::string_view text, std::string_view caption) override;
  MessageBoxAnswer askYesNo(std::string_view text, std::string_view caption) override;
  MessageBoxAnswer askYesNoQuestion(std::string_view text, std::string_view caption) override;
  std::optional<FileChoice> chooseFileToOpen(const FileDialogRequest& request) override;
  std::optional<FileChoice> chooseFileToSave(const FileDialogRequest& request) override;
  int showCommandLinkDialog(const CommandLinkDialog& dialog) override;
  RadioChoiceAnswer showRadioChoiceDialog(const RadioChoiceDialog& dialog) override;
  bool runFormWindow(const FormWindowSpec& spec, FormHandler& handler) override;

  // Public so that TimerTick and the free signal functions can name the type; the pointer to it
  // stays private.
  struct State;

 private:
  // The dialog methods dereference this without a null check, so it has to be set from
  // construction on.
  std::unique_ptr<State> state_;
};

}  // namespace kv::platform::ui
