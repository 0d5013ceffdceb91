// A form window without a display: controls' texts and check marks in maps, and what the
// handler asked of it (message boxes, questions, folder choices, closing) recorded for the test.
// A test plays the user on a canvas with the messages the GTK back end would deliver, and paints
// a canvas on an image of the size it chooses.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/canvas.h"
#include "platform/ui/form_window.h"
#include "platform/ui/window_message.h"

namespace kv::test {

class RecordingFormWindow final : public platform::ui::FormWindow {
 public:
  struct MessageBox {
    std::string text;
    std::string caption;
  };

  RecordingFormWindow(const platform::ui::FormWindowSpec& spec, platform::ui::FormHandler& handler)
      : spec(spec), handler(handler) {
    for (const platform::ui::FormControl& control : spec.controls)
      if (control.id != 0) texts[control.id] = control.text;
  }

  std::string text(int id) const override {
    const auto found = texts.find(id);
    return found == texts.end() ? std::string() : found->second;
  }
  void setText(int id, std::string_view text) override { texts[id] = std::string(text); }
  bool checked(int id) const override {
    const auto found = checks.find(id);
    return found != checks.end() && found->second;
  }
  void setChecked(int id, bool on) override { checks[id] = on; }
  void redraw(int id) override { redrawn.push_back(id); }
  double scale() const override { return 1.0; }
  void close() override { closed = true; }
  void showMessageBox(std::string_view text, std::string_view caption,
                      platform::ui::MessageBoxIcon) override {
    messageBoxes.push_back({std::string(text), std::string(caption)});
  }
  // Answers from the script, one per question; an empty script answers No.
  platform::ui::MessageBoxAnswer askYesNo(std::string_view text,
                                          std::string_view caption) override {
    questions.push_back({std::string(text), std::string(caption)});
    if (yesNoAnswers.empty()) return platform::ui::MessageBoxAnswer::kNo;
    const platform::ui::MessageBoxAnswer answer = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return answer;
  }
  std::optional<std::string> chooseFolder(std::string_view title) override {
    folderTitles.emplace_back(title);
    if (folderAnswers.empty()) return std::nullopt;
    std::optional<std::string> answer = folderAnswers.front();
    folderAnswers.pop_front();
    return answer;
  }

  int selectedIndex(int id) const override {
    const auto found = selections.find(id);
    return found == selections.end() ? 0 : found->second;
  }
  void select(int id, int index) override { selections[id] = index; }
  void setVisible(int id, bool visible) override { visibility[id] = visible; }
  bool visible(int id) const {
    const auto found = visibility.find(id);
    return found == visibility.end() || found->second;
  }
  // Answers from the scripts, one per chooser; an empty script cancels.
  std::optional<std::uint32_t> chooseColor(std::string_view title, std::uint32_t initial) override {
    colorRequests.push_back({std::string(title), initial});
    if (colorAnswers.empty()) return std::nullopt;
    const std::optional<std::uint32_t> answer = colorAnswers.front();
    colorAnswers.pop_front();
    return answer;
  }
  std::optional<platform::ui::FileChoice> chooseFileToOpen(
      const platform::ui::FileDialogRequest& request) override {
    openRequests.push_back(request);
    if (openAnswers.empty()) return std::nullopt;
    std::optional<std::string> answer = openAnswers.front();
    openAnswers.pop_front();
    if (!answer) return std::nullopt;
    return platform::ui::FileChoice{*answer};
  }

  // The user's actions: a click, a check box flipped and clicked, a field typed over, a line of
  // a drop-down chosen.
  void click(int id) { handler.onClick(*this, id); }
  void toggle(int id) {
    checks[id] = !checked(id);
    click(id);
  }
  void type(int id, std::string text) {
    texts[id] = std::move(text);
    handler.onTextChanged(*this, id);
  }
  void choose(int id, int index) {
    selections[id] = index;
    handler.onSelectionChanged(*this, id);
  }

  // A canvas's messages, as the GTK back end sends them (points in pixels).
  void send(int id, platform::ui::WindowMessage message) {
    handler.onCanvasMessage(*this, id, message);
  }
  void pressKey(int id, std::uint32_t keyCode, std::uint32_t modifiers = 0) {
    platform::ui::WindowMessage message{platform::ui::kWmKeyDown, keyCode};
    message.modifiers = modifiers;
    send(id, message);
  }
  // Each character as a key press would type it (no key message).
  void typeText(int id, std::string_view text) {
    for (const char c : text)
      send(id, {platform::ui::kWmChar, static_cast<unsigned char>(c)});
  }
  void pointer(std::uint32_t message, int id, int x, int y) {
    send(id, {message, 0, platform::ui::packPoint(x, y)});
  }
  void leftClick(int id, int x, int y) { pointer(platform::ui::kWmLButtonDown, id, x, y); }
  // A press and its release at the same point.
  void leftPressRelease(int id, int x, int y) {
    leftClick(id, x, y);
    pointer(platform::ui::kWmLButtonUp, id, x, y);
  }
  void turnWheel(int id, int delta) {
    send(id, {platform::ui::kWmMouseWheel, platform::ui::packWheelDelta(delta)});
  }
  // The canvas painted on an image of width by height pixels at scale pixels per unit.
  std::unique_ptr<platform::ImageCanvas> paint(int id, int width, int height, double scale = 1.0) {
    send(id, {platform::ui::kWmSize, 0,
              platform::ui::packSize(static_cast<std::uint32_t>(width),
                                     static_cast<std::uint32_t>(height))});
    auto canvas = std::make_unique<platform::ImageCanvas>(width, height);
    handler.paintCanvas(id, *canvas, scale);
    canvas->flush();
    return canvas;
  }

  const platform::ui::FormWindowSpec& spec;
  platform::ui::FormHandler& handler;
  std::map<int, std::string> texts;
  std::map<int, bool> checks;
  std::vector<int> redrawn;
  std::vector<MessageBox> messageBoxes;
  std::vector<MessageBox> questions;
  std::deque<platform::ui::MessageBoxAnswer> yesNoAnswers;
  std::vector<std::string> folderTitles;
  std::deque<std::optional<std::string>> folderAnswers;
  std::map<int, int> selections;
  std::map<int, bool> visibility;
  struct ColorRequest {
    std::string title;
    std::uint32_t initial = 0;
  };
  std::vector<ColorRequest> colorRequests;
  std::deque<std::optional<std::uint32_t>> colorAnswers;
  std::vector<platform::ui::FileDialogRequest> openRequests;
  std::deque<std::optional<std::string>> openAnswers;
  bool closed = false;
};

}  // namespace kv::test
