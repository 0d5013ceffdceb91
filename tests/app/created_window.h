// A main window created on the recording host, with helpers that send it window and
// command-line messages as the toolkit would.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/app_window.h"
#include "core/geometry/affine_function.h"
#include "document_io/session/revision_journal.h"
#include "platform/ui/virtual_keys.h"
#include "tests/support/recording_window_host.h"
#include "tests/support/temp_dir.h"

namespace kv::ui {

struct CreatedWindow {
  // No test reads the user's own keymap, preferences or presets; tests that need them point
  // these at their own files.
  explicit CreatedWindow(unsigned dpi = 96,
                         std::filesystem::path settingsFile = noUserFile("ui_settings.ini")) {
    host.reportedDpi = dpi;
    window.keyboardState.keyBindingsFile = noUserFile("custom_keys.tsv");
    window.preferenceState.uiSettingsFile = std::move(settingsFile);
    window.preferenceState.printPresetsFile = noUserFile("print_presets.tsv");
    // No test reaches the network, even with a feed address in its environment.
    window.feedState.noticeFeedTransport = offline;
    window.feedState.updateTransport = offline;
    // Nor the user's LISP library, state files or APPLOAD cache: the library folder is made in
    // a folder of the test's own (a made-up path would be created when tests run as root), and
    // no state file or cache is used.
    window.lispHost.lispHostFolders = LispHostFolders{lispProgramFolder.path(), {}, {}};
    created = window.create();
    // The start-up indexing reports the (missing) library; the tests start from the idle line.
    window.statusText = "Ready";
  }
  static ui_common::TransportResult offline(const std::string&, std::stop_token) { return {}; }
  static std::filesystem::path noUserFile(const char* name) {
    return std::filesystem::path("/nonexistent/kalvenor-test") / name;
  }
  static platform::ui::WindowMessage message(std::uint32_t id, std::uint64_t wParam,
                                             std::int64_t lParam, std::uint32_t modifiers) {
    platform::ui::WindowMessage m;
    m.id = id;
    m.wParam = wParam;
    m.lParam = lParam;
    m.modifiers = modifiers;
    return m;
  }
  std::optional<std::int64_t> send(std::uint32_t id, std::uint64_t wParam = 0,
                                   std::int64_t lParam = 0, std::uint32_t modifiers = 0) {
    return window.handleMessage(message(id, wParam, lParam, modifiers));
  }
  void drop(const std::string& uriList) {
    platform::ui::WindowMessage message;
    message.id = platform::ui::kWmDropFiles;
    message.droppedUriList = &uriList;
    window.handleMessage(message);
  }
  std::optional<std::int64_t> toCommandLine(std::uint32_t id, std::uint64_t wParam = 0,
                                            std::int64_t lParam = 0, std::uint32_t modifiers = 0) {
    return window.handleCommandLineMessage(message(id, wParam, lParam, modifiers));
  }
  // A key press in the command line followed by the character it types, as the toolkit
  // delivers them; the entry inserts a character that neither message claimed.
  void press(std::uint32_t key, std::uint32_t character = 0, std::uint32_t modifiers = 0) {
    const bool keyClaimed = toCommandLine(platform::ui::kWmKeyDown, key, 0, modifiers).has_value();
    const bool characterClaimed =
        character != 0 && toCommandLine(platform::ui::kWmChar, character, 0, modifiers).has_value();
    if (!keyClaimed && !characterClaimed && character >= 0x20) {
      std::string typed;
      typed.push_back(static_cast<char>(character));
      host.replaceCommandLineSelection(typed);
    }
  }
  // Types ASCII text key by key.
  void type(const std::string& text) {
    for (const char c : text) {
      const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      press(c == ' ' ? platform::ui::kVkSpace : static_cast<std::uint32_t>(upper),
            static_cast<unsigned char>(c));
    }
  }
  // Puts the line into the command line and presses Enter.
  void submit(const std::string& line) {
    host.commandLine = line;
    press(platform::ui::kVkReturn, '\r');
  }
  // Paints once; the image shown, or null when the frame was not shown.
  const platform::ImageCanvas* paintOnce() {
    test::RecordingPaintContext paint;
    platform::ui::WindowMessage message;
    message.id = platform::ui::kWmPaint;
    message.paint = &paint;
    window.handleMessage(message);
    return paint.shown;
  }
  const RevisionJournal& journal() {
    return *window.sessions.journalOf(window.sessions.findTab()->id);
  }

  kv::test::TempDir lispProgramFolder;
  kv::test::RecordingWindowHost host;
  AppWindow window{host};
  bool created = false;
};

// A block "D" of one line, 10 by 5, placed at (100, 0); the instance's id.
inline std::uint64_t addBlockInstance(Document& drawing) {
  Vec2 a{0.0, 0.0};
  Vec2 b{10.0, 5.0};
  const std::uint64_t member = drawing.store.addLine(a, b, drawing.defaultEntityStyle());
  const std::uint32_t definition = drawing.blocks.createDefinitionWithMembers("D", {member});
  const std::uint64_t instance = drawing.blocks.addInstance(
      definition, AffineFunction2D{100.0, 0.0, 1.0, 0.0, 0.0, 1.0}, 0, 0, {});
  drawing.blocks.refreshDefinitionBounds(definition, drawing);
  return instance;
}

}  // namespace kv::ui
