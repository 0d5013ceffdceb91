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

  // The user's actions: a click, a check box flipped and clicked, a field typed over.
  void click(int id) { handler.onClick(*this, id); }
  void toggle(int id) {
    checks[id] = !checked(id);
    click(id);
  }
  void type(int id, std::string text) { texts[id] = std::move(text); }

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
  bool closed = false;
};

}  // namespace kv::test
