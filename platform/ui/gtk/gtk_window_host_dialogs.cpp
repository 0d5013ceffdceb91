// The GTK window host's modal questions: message boxes, the yes/no/cancel questions, the file
// choosers and the form windows, each over the main window.
#include <gtk/gtk.h>
#include <unistd.h>

#include <string>

#include "platform/ui/gtk/gtk_dialogs.h"
#include "platform/ui/gtk/gtk_form_window.h"
#include "platform/ui/gtk/gtk_window_state.h"

namespace kv::platform::ui {

// Shows modal dialogs over the main window and turns what the user did into the plain answers of
// WindowHost. Each method first tests toolkitReady and, when it is false, falls back without
// touching GTK. The simple boxes are built, run and destroyed here, while the remaining dialogs
// are handed to free functions. The parent is the main window, or null while there is none.
bool GtkWindowHost::askOkCancel(std::string_view text, std::string_view caption) {
  if (!state_->toolkitReady) return false;
  // A string_view need not end in a NUL, which GTK's C strings require, hence the copy.
  const std::string body(text);
  // The text goes in as an argument of "%s", so a percent sign in it, as in "50% done", is shown
  // and not read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(state_->window ? GTK_WINDOW(state_->window) : nullptr,
                                             GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                             GTK_BUTTONS_OK_CANCEL, "%s", body.c_str());
  const std::string title(caption);
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  // OK is the default button, so Return confirms as it does in the system's own OK/Cancel box.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  // Return presses a focused button before the default one, so OK gets the focus as well.
  gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK));
  // This runs a nested main loop: timers and posted messages go on arriving, so the window
  // procedure can be entered again before the call returns.
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  // gtk_dialog_run leaves the dialog alive, so it has to be destroyed by hand.
  gtk_widget_destroy(dialog);
  // Cancel, Esc and closing the box give other response codes, and all of them come out as false.
  return response == GTK_RESPONSE_OK;
}

bool GtkWindowHost::runFormWindow(const FormWindowSpec& spec, FormHandler& handler) {
  if (!state_->toolkitReady) return false;
  // dpi() is 96 times the monitor's scale factor, so at scale 2 the form is given 192.
  return runGtkFormWindow(state_->window ? GTK_WINDOW(state_->window) : nullptr, dpi(), spec,
                          handler);
}

void GtkWindowHost::showMessageBox(std::string_view text, std::string_view caption,
                                   MessageBoxIcon icon) {
  if (!state_->toolkitReady) {
    // Joined first and written with one call, which keeps the message in one piece: caption "Open"
    // and text "No such file" give "Open: No such file" and a newline.
    std::string line(caption);
    line += ": ";
    line += text;
    line += '\n';
    // A failed or short write is ignored, since there is nowhere left to report it.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    return;
  }
  // kQuestion has no branch of its own and shows the information icon, like kInformation.
  const GtkMessageType type = icon == MessageBoxIcon::kError     ? GTK_MESSAGE_ERROR
                              : icon == MessageBoxIcon::kWarning ? GTK_MESSAGE_WARNING
                                                                 : GTK_MESSAGE_INFO;
  const std::string body(text);
  GtkWidget* dialog =
      gtk_message_dialog_new(state_->window ? GTK_WINDOW(state_->window) : nullptr,
                             GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s", body.c_str());
  const std::string title(caption);
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  // The response is dropped because OK, Esc and closing all just dismiss the box.
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

MessageBoxAnswer GtkWindowHost::askYesNoCancel(std::string_view text, std::string_view caption) {
  if (!state_->toolkitReady) return MessageBoxAnswer::kCancel;
  const std::string body(text);
  GtkWidget* dialog = gtk_message_dialog_new(state_->window ? GTK_WINDOW(state_->window) : nullptr,
                                             GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                             GTK_BUTTONS_NONE, "%s", body.c_str());
  // GTK has no preset with these three buttons. An underscore marks the letter that works with
  // Alt, and nullptr ends the argument list.
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Yes", GTK_RESPONSE_YES, "_No", GTK_RESPONSE_NO,
                         "_Cancel", GTK_RESPONSE_CANCEL, nullptr);
  // A stray Return then answers Cancel rather than Yes or No.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  const std::string title(caption);
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  // Esc and closing the dialog give GTK_RESPONSE_DELETE_EVENT: Cancel.
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  if (response == GTK_RESPONSE_YES) return MessageBoxAnswer::kYes;
  if (response == GTK_RESPONSE_NO) return MessageBoxAnswer::kNo;
  return MessageBoxAnswer::kCancel;
}

// The file operations' dialogs; without a display nothing can be asked, and the safe answer
// comes back: No, cancelled, or unavailable.
MessageBoxAnswer GtkWindowHost::askYesNo(std::string_view text, std::string_view caption) {
  if (!state_->toolkitReady) return MessageBoxAnswer::kNo;
  return runYesNoQuestion(state_->window ? GTK_WINDOW(state_->window) : nullptr, text, caption);
}

MessageBoxAnswer GtkWindowHost::askYesNoQuestion(std::string_view text, std::string_view caption) {
  if (!state_->toolkitReady) return MessageBoxAnswer::kNo;
  // Differs from askYesNo only in naming the icon.
  return runYesNoQuestion(state_->window ? GTK_WINDOW(state_->window) : nullptr, text, caption,
                          MessageBoxIcon::kQuestion);
}

std::optional<FileChoice> GtkWindowHost::chooseFileToOpen(const FileDialogRequest& request) {
  if (!state_->toolkitReady) return std::nullopt;
  return runOpenFileDialog(state_->window ? GTK_WINDOW(state_->window) : nullptr, request);
}

std::optional<FileChoice> GtkWindowHost::chooseFileToSave(const FileDialogRequest& request) {
  if (!state_->toolkitReady) return std::nullopt;
  return runSaveFileDialog(state_->window ? GTK_WINDOW(state_->window) : nullptr, request);
}

int GtkWindowHost::showCommandLinkDialog(const CommandLinkDialog& dialog) {
  // Distinct from kCommandLinkCancelled, so the caller can tell a question never shown from one
  // the user turned down.
  if (!state_->toolkitReady) return kCommandLinkUnavailable;
  return runCommandLinkDialog(state_->window ? GTK_WINDOW(state_->window) : nullptr, dialog);
}

RadioChoiceAnswer GtkWindowHost::showRadioChoiceDialog(const RadioChoiceDialog& dialog) {
  // The request's own selectedId comes back with it, leaving the radio choice as it was.
  if (!state_->toolkitReady) return {kCommandLinkUnavailable, dialog.selectedId};
  return runRadioChoiceDialog(state_->window ? GTK_WINDOW(state_->window) : nullptr, dialog);
}

}  // namespace kv::platform::ui
