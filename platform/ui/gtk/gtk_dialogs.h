// The modal dialogs of the file operations on GTK: the file chooser for Open and Save As, the
// Yes/No warning question, the command-link dialog and the radio-choice dialog.
#pragma once

#include <optional>
#include <string_view>

#include "platform/ui/file_dialogs.h"
#include "platform/ui/window_host.h"

typedef struct _GtkWindow GtkWindow;

namespace kv::platform::ui {

// With the warning icon, or the question icon for kQuestion.
MessageBoxAnswer runYesNoQuestion(GtkWindow* parent, std::string_view text,
                                  std::string_view caption,
                                  MessageBoxIcon icon = MessageBoxIcon::kWarning);
std::optional<FileChoice> runOpenFileDialog(GtkWindow* parent, const FileDialogRequest& request);
std::optional<FileChoice> runSaveFileDialog(GtkWindow* parent, const FileDialogRequest& request);
int runCommandLinkDialog(GtkWindow* parent, const CommandLinkDialog& dialog);
RadioChoiceAnswer runRadioChoiceDialog(GtkWindow* parent, const RadioChoiceDialog& dialog);

}  // namespace kv::platform::ui
