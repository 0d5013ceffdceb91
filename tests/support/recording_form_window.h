// A form window without a display: controls' texts and check marks in maps, and what the
// handler asked of it (message boxes, folder choices, closing) recorded for the test.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/form_window.h"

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

  const platform::ui::FormWindowSpec& spec;
  platform::ui::FormHandler& handler;
  std::map<int, std::string> texts;
  std::map<int, bool> checks;
  std::vector<int> redrawn;
  std::vector<MessageBox> messageBoxes;
  std::vector<std::string> folderTitles;
  std::deque<std::optional<std::string>> folderAnswers;
  bool closed = false;
};

}  // namespace kv::test
