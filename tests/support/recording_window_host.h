// A window host without a display: it records what the window code asks of it (timers, posts,
// repaints, focus, command-line text, message boxes) and delivers posted messages when the test
// pumps them, on the test's thread, as the UI thread would.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ui/window_host.h"
#include "tests/support/recording_form_window.h"

namespace kv::test {

class RecordingPaintContext final : public platform::ui::PaintContext {
 public:
  void clear(std::uint32_t rgb) override { clears.push_back(rgb); }
  // The image shown last; valid while its owner keeps it.
  void drawImage(platform::ImageCanvas& image) override { shown = &image; }
  std::vector<std::uint32_t> clears;
  platform::ImageCanvas* shown = nullptr;
};

class RecordingWindowHost final : public platform::ui::WindowHost {
 public:
  struct MessageBox {
    std::string text;
    std::string caption;
    platform::ui::MessageBoxIcon icon;
  };

  bool create(platform::ui::WindowProcedure& windowProcedure, std::string_view windowTitle,
              int windowWidth, int windowHeight) override {
    if (!displayAvailable) return false;
    procedure = &windowProcedure;
    title = windowTitle;
    width = windowWidth;
    height = windowHeight;
    exists = true;
    return true;
  }
  void show() override { shown = true; }
  void destroy() override {
    if (!exists) return;
    send({platform::ui::kWmDestroy});
    exists = false;
    timers.clear();
  }
  void setTitle(std::string_view windowTitle) override { title = windowTitle; }
  unsigned dpi() const override { return reportedDpi; }
  void invalidate() override {
    ++invalidations;
    invalidatingThreads.push_back(std::this_thread::get_id());
  }
  // The hook stands for the paint that runs before the call returns.
  void repaintNow() override {
    ++immediateRepaints;
    if (onRepaintNow) onRepaintNow();
  }
  void captureMouse() override {
    ++mouseCaptures;
    mouseCaptured = captureAvailable;
  }
  void releaseMouse() override {
    ++mouseReleases;
    mouseCaptured = false;
  }
  bool hasMouseCapture() const override { return mouseCaptured; }
  void setCursor(platform::ui::PointerShape shape) override { cursor = shape; }
  std::optional<platform::ui::PixelPoint> pointerPosition() const override { return pointer; }
  void setTimer(std::uint32_t id, std::uint32_t periodMs) override { timers[id] = periodMs; }
  void killTimer(std::uint32_t id) override {
    timers.erase(id);
    killedTimers.push_back(id);
  }
  void post(std::uint32_t message) override {
    std::lock_guard lock(postMutex);
    posted.push_back(message);
  }
  void acceptDrops(bool accept) override { acceptsDrops = accept; }
  void quit(int code) override { exitCode = code; }
  void focusCommandLine() override {
    commandLineFocused = true;
    commandLineAllSelected = false;
  }
  void focusCommandLineSelectingAll() override {
    commandLineFocused = true;
    commandLineAllSelected = true;
  }
  bool commandLineHasFocus() const override { return commandLineFocused; }
  std::string commandLineText() const override { return commandLine; }
  void setCommandLineText(std::string_view text) override { commandLine = text; }
  void replaceCommandLineSelection(std::string_view text) override { commandLine += text; }
  void placeCommandLine(int x, int y, int width, int height) override {
    commandLinePlace = {x, y, width, height};
  }
  void setCommandLineColours(std::uint32_t text, std::uint32_t background,
                             int letterSpacingPx) override {
    commandLineColours = {text, background, letterSpacingPx};
  }
  void setTitleBarColours(std::uint32_t caption, std::uint32_t text,
                          std::uint32_t border) override {
    titleBarColours.push_back({caption, text, border});
  }
  std::string interfaceLanguage() const override { return language; }
  std::optional<bool> animationsEnabled() const override { return animations; }
  void showMessageBox(std::string_view text, std::string_view caption,
                      platform::ui::MessageBoxIcon icon) override {
    messageBoxes.push_back({std::string(text), std::string(caption), icon});
  }
  bool askOkCancel(std::string_view text, std::string_view caption) override {
    messageBoxes.push_back(
        {std::string(text), std::string(caption), platform::ui::MessageBoxIcon::kInformation});
    return okAnswer;
  }
  platform::ui::MessageBoxAnswer askYesNoCancel(std::string_view text,
                                                std::string_view caption) override {
    questions.push_back(
        {std::string(text), std::string(caption), platform::ui::MessageBoxIcon::kWarning});
    return answer;
  }

  // The file operations' dialogs answer from scripts, one entry per dialog shown; an empty
  // script answers No, Cancel and "cancelled".
  platform::ui::MessageBoxAnswer askYesNo(std::string_view text,
                                          std::string_view caption) override {
    yesNoQuestions.push_back(
        {std::string(text), std::string(caption), platform::ui::MessageBoxIcon::kWarning});
    if (yesNoAnswers.empty()) return platform::ui::MessageBoxAnswer::kNo;
    const platform::ui::MessageBoxAnswer answer = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return answer;
  }
  platform::ui::MessageBoxAnswer askYesNoQuestion(std::string_view text,
                                                  std::string_view caption) override {
    yesNoQuestions.push_back(
        {std::string(text), std::string(caption), platform::ui::MessageBoxIcon::kQuestion});
    if (yesNoAnswers.empty()) return platform::ui::MessageBoxAnswer::kNo;
    const platform::ui::MessageBoxAnswer answer = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return answer;
  }
  std::optional<platform::ui::FileChoice> chooseFileToOpen(
      const platform::ui::FileDialogRequest& request) override {
    return nextFileChoice(request);
  }
  std::optional<platform::ui::FileChoice> chooseFileToSave(
      const platform::ui::FileDialogRequest& request) override {
    return nextFileChoice(request);
  }
  // Form windows: each run records its spec and hands a recording form to the script, which
  // plays the user; the run ends when the script returns.
  bool runFormWindow(const platform::ui::FormWindowSpec& spec,
                     platform::ui::FormHandler& handler) override {
    formTitles.push_back(spec.title);
    if (!formsAvailable) return false;
    RecordingFormWindow form(spec, handler);
    handler.onCreate(form);
    if (formScript) formScript(form);
    return true;
  }
  int showCommandLinkDialog(const platform::ui::CommandLinkDialog& dialog) override {
    commandLinkDialogs.push_back(dialog);
    if (commandLinkAnswers.empty()) return platform::ui::kCommandLinkCancelled;
    const int answer = commandLinkAnswers.front();
    commandLinkAnswers.pop_front();
    return answer;
  }

  // Radio-choice dialogs: each scripted answer gives the button and, when set, the choice;
  // without a script the dialog is cancelled with the preselected choice.
  platform::ui::RadioChoiceAnswer showRadioChoiceDialog(
      const platform::ui::RadioChoiceDialog& dialog) override {
    radioChoiceDialogs.push_back(dialog);
    platform::ui::RadioChoiceAnswer answer{platform::ui::kCommandLinkCancelled, dialog.selectedId};
    if (!radioChoiceAnswers.empty()) {
      const auto [button, choice] = radioChoiceAnswers.front();
      radioChoiceAnswers.pop_front();
      answer.button = button;
      if (choice) answer.choice = *choice;
    }
    return answer;
  }

  // The messages posted so far, taken out of the queue in order.
  std::vector<std::uint32_t> takePosted() {
    std::lock_guard lock(postMutex);
    return std::exchange(posted, {});
  }
  // Delivers every posted message to the window procedure on the calling thread.
  void pumpPosted() {
    for (std::uint32_t id : takePosted())
      send({id});
  }
  std::optional<std::int64_t> send(platform::ui::WindowMessage message) {
    return procedure->handleMessage(message);
  }

  // The mouse as the GTK back end reports it: the pointer moves to the point first, and a
  // move asks for the cursor before WM_MOUSEMOVE, falling back to the cross-hair when the
  // procedure passes.
  std::optional<std::int64_t> mouse(std::uint32_t id, std::int32_t x, std::int32_t y,
                                    std::uint32_t modifiers = 0) {
    pointer = platform::ui::PixelPoint{x, y};
    if (id == platform::ui::kWmMouseMove) askCursor();
    platform::ui::WindowMessage message{id};
    message.lParam = platform::ui::packPoint(x, y);
    message.modifiers = modifiers;
    return send(message);
  }
  std::optional<std::int64_t> wheel(std::int32_t delta, std::int32_t x, std::int32_t y,
                                    std::uint32_t modifiers = 0) {
    pointer = platform::ui::PixelPoint{x, y};
    platform::ui::WindowMessage message{platform::ui::kWmMouseWheel};
    message.wParam = platform::ui::packWheelDelta(delta);
    message.lParam = platform::ui::packPoint(x, y);
    message.modifiers = modifiers;
    return send(message);
  }
  // Another client took the grab: the capture ends and the window is told.
  void breakCapture() {
    mouseCaptured = false;
    send({platform::ui::kWmCaptureChanged});
  }
  void askCursor() {
    platform::ui::WindowMessage message{platform::ui::kWmSetCursor};
    message.lParam = platform::ui::kHitClient;
    if (!send(message)) cursor = platform::ui::PointerShape::kCross;
  }

  bool displayAvailable = true;
  unsigned reportedDpi = 96;
  platform::ui::WindowProcedure* procedure = nullptr;
  std::string title;
  int width = 0;
  int height = 0;
  bool exists = false;
  bool shown = false;
  bool acceptsDrops = false;
  bool commandLineFocused = false;
  bool commandLineAllSelected = false;
  std::vector<std::string> formTitles;
  bool formsAvailable = true;
  std::function<void(RecordingFormWindow&)> formScript;
  std::string commandLine;
  struct Place {
    int x = 0;
    int y = 0;
    int width = 100;
    int height = 24;
    friend bool operator==(const Place&, const Place&) = default;
  };
  Place commandLinePlace;
  std::optional<bool> animations;
  // The entry's colours and letter spacing last set, and every title-bar colour call.
  struct EntryColours {
    std::uint32_t text = 0;
    std::uint32_t background = 0;
    int letterSpacing = 0;
    friend bool operator==(const EntryColours&, const EntryColours&) = default;
  };
  std::optional<EntryColours> commandLineColours;
  struct TitleBarColours {
    std::uint32_t caption = 0;
    std::uint32_t text = 0;
    std::uint32_t border = 0;
    friend bool operator==(const TitleBarColours&, const TitleBarColours&) = default;
  };
  std::vector<TitleBarColours> titleBarColours;
  std::string language = "en_US.UTF-8";
  // The answer to OK/Cancel boxes (shown in messageBoxes).
  bool okAnswer = false;
  int invalidations = 0;
  std::vector<std::thread::id> invalidatingThreads;
  int immediateRepaints = 0;
  std::function<void()> onRepaintNow;
  // A capture fails while another client holds a grab.
  bool captureAvailable = true;
  bool mouseCaptured = false;
  int mouseCaptures = 0;
  int mouseReleases = 0;
  platform::ui::PointerShape cursor = platform::ui::PointerShape::kCross;
  std::optional<platform::ui::PixelPoint> pointer;
  std::map<std::uint32_t, std::uint32_t> timers;
  std::vector<std::uint32_t> killedTimers;
  std::optional<int> exitCode;
  std::vector<MessageBox> messageBoxes;
  // Yes/No/Cancel questions asked, and the answer the user gives to each.
  std::vector<MessageBox> questions;
  platform::ui::MessageBoxAnswer answer = platform::ui::MessageBoxAnswer::kCancel;
  // Yes/No questions, file dialogs and command-link dialogs shown, and their scripted answers.
  std::vector<MessageBox> yesNoQuestions;
  std::deque<platform::ui::MessageBoxAnswer> yesNoAnswers;
  std::vector<platform::ui::FileDialogRequest> fileDialogs;
  std::deque<std::optional<platform::ui::FileChoice>> fileAnswers;
  std::vector<platform::ui::CommandLinkDialog> commandLinkDialogs;
  std::deque<int> commandLinkAnswers;
  std::vector<platform::ui::RadioChoiceDialog> radioChoiceDialogs;
  std::deque<std::pair<int, std::optional<int>>> radioChoiceAnswers;

 private:
  std::optional<platform::ui::FileChoice> nextFileChoice(
      const platform::ui::FileDialogRequest& request) {
    fileDialogs.push_back(request);
    if (fileAnswers.empty()) return std::nullopt;
    std::optional<platform::ui::FileChoice> choice = fileAnswers.front();
    fileAnswers.pop_front();
    return choice;
  }

  std::mutex postMutex;
  std::vector<std::uint32_t> posted;
};

}  // namespace kv::test
