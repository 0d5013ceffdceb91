// What the window asks of the file dialogs, the command-link and radio-choice dialogs: the request
// records the back ends show and the answers they give back.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kv::platform::ui {

struct FileFilter {
  std::string name;     // "Kalvenor Binary (*.kvbin)"
  std::string pattern;  // "*.kvbin"; "*.*" matches every file; ";" separates several
};

struct FileDialogRequest {
  std::string title;  // "Open", "Save As"
  std::vector<FileFilter> filters;
  // Save dialogs: the proposed name, a bare name or a path whose folder opens first.
  std::string initialName;
  // Added, with its dot, to a chosen name without an extension; empty adds nothing.
  std::string defaultExtension;
  // Open dialogs: the folder shown first; empty leaves it to the toolkit. Defaulted, so the
  // requests that leave it out need not say so.
  std::string initialFolder = {};
};

struct FileChoice {
  std::string path;
  std::size_t filterIndex = 1;  // 1-based, of the filter chosen when the dialog closed
};

// A button of the command-link dialog: its id and its text, the note on a second line.
struct CommandLink {
  int id = 0;
  std::string text;
  std::string note;
};

struct CommandLinkDialog {
  std::string title;
  std::string instruction;
  std::string content;
  std::vector<CommandLink> links;
  int defaultId = 0;
};

// The command-link dialog's answer when the user cancelled, and when it could not be shown.
inline constexpr int kCommandLinkCancelled = 2;
inline constexpr int kCommandLinkUnavailable = -1;

// A task dialog of one choice among radio buttons, with OK, Cancel and the extra buttons along
// its button row (each with its id and text).
struct RadioChoice {
  int id = 0;
  std::string text;
};

struct RadioChoiceDialog {
  std::string title;
  std::string instruction;
  std::string content;
  std::vector<RadioChoice> choices;
  // The radio button selected when the dialog opens.
  int selectedId = 0;
  std::vector<RadioChoice> buttons;
};

// The button that closed the dialog (kRadioChoiceOk, kCommandLinkCancelled, an extra button's
// id or kCommandLinkUnavailable) and the radio button selected then.
inline constexpr int kRadioChoiceOk = 1;
struct RadioChoiceAnswer {
  int button = kCommandLinkCancelled;
  int choice = 0;
};

}  // namespace kv::platform::ui
