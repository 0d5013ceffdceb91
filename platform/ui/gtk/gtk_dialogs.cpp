/*
 * Each call builds one modal GTK dialog, runs it in a nested loop and turns the outcome into the
 * types its callers share. The two file functions work alike: newChooser makes the chooser,
 * addFilters fills in the filters, and a loop runs the same dialog again until an acceptable path
 * is chosen or the user gives up. The command-link and radio dialogs start from newTaskDialog and
 * addTaskDialogTexts, then add their own widgets. No state outlives a call, and whatever a result
 * needs from the widgets is read before the dialog is destroyed.
 */
#include "platform/ui/gtk/gtk_dialogs.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace kv::platform::ui {
namespace {

// Filter patterns match without regard to ASCII case, as the drawings' extensions are
// compared everywhere else; "*.*" stands for every file.
std::string caseBlindPattern(const std::string& pattern) {
  // As a glob "*.*" needs a dot in the name, so a file such as README would stay hidden; "*" shows
  // it too.
  if (pattern == "*.*") return "*";
  std::string out;
  for (const char c : pattern) {
    // Plain ranges keep the test independent of the locale, and the bytes of a UTF-8 name fall
    // outside them and pass through unchanged.
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter) {
      out += c;
      continue;
    }
    // Setting bit 0x20 makes an ASCII letter lower case: 'D' (0x44) becomes 'd' (0x64). A pattern
    // "*.dwg" thus comes out as "*.[dD][wW][gG]".
    const char lower = static_cast<char>(c | 0x20);
    out += '[';
    out += lower;
    out += static_cast<char>(lower - 'a' + 'A');
    out += ']';
  }
  return out;
}

// Returns the filters in the request's order so that chosenFilterIndex can find the chosen one by
// its address. The chooser owns them, so the pointers hold only while the dialog exists.
std::vector<GtkFileFilter*> addFilters(GtkFileChooser* chooser,
                                       const std::vector<FileFilter>& filters) {
  std::vector<GtkFileFilter*> added;
  for (const FileFilter& filter : filters) {
    GtkFileFilter* gtkFilter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtkFilter, filter.name.c_str());
    // "*.dwg;*.dxf" is two patterns, either of which shows a file.
    std::size_t start = 0;
    while (start <= filter.pattern.size()) {
      // Without a further ';' find gives npos, which the minimum turns into the pattern's length.
      // "*.dwg;*.dxf" has 11 characters: the first end is 5, the second starts at 6 and ends at
      // 11, and a start of 12 ends the loop.
      const std::size_t end = std::min(filter.pattern.find(';', start), filter.pattern.size());
      const std::string pattern = filter.pattern.substr(start, end - start);
      // A doubled or trailing ';' leaves an empty piece, which adds no pattern.
      if (!pattern.empty())
        gtk_file_filter_add_pattern(gtkFilter, caseBlindPattern(pattern).c_str());
      start = end + 1;
    }
    gtk_file_chooser_add_filter(chooser, gtkFilter);  // the chooser takes the reference
    added.push_back(gtkFilter);
  }
  // The first filter is the one in force when the dialog opens; with no filters the chooser shows
  // every file.
  if (!added.empty()) gtk_file_chooser_set_filter(chooser, added.front());
  return added;
}

// The index counts from 1, so the second filter gives 2. A chooser without filters, or with none
// of these chosen, gives 1.
std::size_t chosenFilterIndex(GtkFileChooser* chooser, const std::vector<GtkFileFilter*>& added) {
  GtkFileFilter* chosen = gtk_file_chooser_get_filter(chooser);
  for (std::size_t i = 0; i < added.size(); ++i)
    if (added[i] == chosen) return i + 1;
  return 1;
}

// The name belongs to the caller, so it is copied and then freed with g_free. A choice that has no
// local file name gives nullopt, and the callers then show the chooser again.
std::optional<std::string> chosenPath(GtkFileChooser* chooser) {
  gchar* name = gtk_file_chooser_get_filename(chooser);
  if (!name) return std::nullopt;
  std::string path(name);
  g_free(name);
  return path;
}

// Every chosen file that still exists, in the chooser's order.
std::vector<std::string> chosenPaths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  for (GSList* item = names; item; item = item->next) {
    // The overload with an error code does not throw; a file whose state cannot be read counts as
    // missing and is left out.
    std::error_code error;
    const char* name = static_cast<const char*>(item->data);
    if (std::filesystem::exists(name, error)) paths.emplace_back(name);
  }
  // Both the list and the strings in it belong to the caller, and the paths are copies by now.
  g_slist_free_full(names, g_free);
  return paths;
}

// The caller owns the dialog and must destroy it. The accept button and Return both answer
// GTK_RESPONSE_ACCEPT, the one response for which the callers' loops go on to read a path.
GtkWidget* newChooser(GtkWindow* parent, const FileDialogRequest& request,
                      GtkFileChooserAction action, const char* acceptLabel) {
  GtkWidget* dialog =
      gtk_file_chooser_dialog_new(request.title.c_str(), parent, action, "_Cancel",
                                  GTK_RESPONSE_CANCEL, acceptLabel, GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  // Only local files can be chosen, as the callers need a path in the file system and not a URI.
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  return dialog;
}

bool confirmReplace(GtkWindow* parent, const std::string& path) {
  // The question shows only the last part of the path: "/work/plan.dwg" is named "plan.dwg".
  const std::string name = std::filesystem::path(path).filename().string();
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE,
      "A file named \"%s\" already exists. Do you want to replace it?", name.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL, "_Replace",
                         GTK_RESPONSE_ACCEPT, nullptr);
  // Return on the untouched question cancels, so a file is replaced only by a deliberate choice.
  // Esc and closing the dialog also come out as false.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return response == GTK_RESPONSE_ACCEPT;
}

// A modal dialog over the parent, sized to its content.
GtkWidget* newTaskDialog(GtkWindow* parent, const std::string& title) {
  GtkWidget* dialog = gtk_dialog_new();
  if (!dialog) return nullptr;
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  if (parent) gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  return dialog;
}

// The main instruction in large bold type over the content text; returns the content area.
GtkWidget* addTaskDialogTexts(GtkWidget* dialog, const std::string& instructionText,
                              const std::string& contentText) {
  // The area belongs to the dialog. The callers pack their own buttons into it afterwards, so
  // these appear below the two texts.
  GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_container_set_border_width(GTK_CONTAINER(area), 12);
  gtk_box_set_spacing(GTK_BOX(area), 8);
  GtkWidget* instruction = gtk_label_new(nullptr);
  // The text is escaped on its way into the markup: "A < B" becomes "A &lt; B". Unescaped, a '<'
  // or '&' would make the markup invalid and the label would not show it.
  gchar* markup = g_markup_printf_escaped("<span size=\"large\" weight=\"bold\">%s</span>",
                                          instructionText.c_str());
  gtk_label_set_markup(GTK_LABEL(instruction), markup);
  g_free(markup);
  gtk_label_set_xalign(GTK_LABEL(instruction), 0.0f);
  gtk_box_pack_start(GTK_BOX(area), instruction, FALSE, FALSE, 0);
  GtkWidget* content = gtk_label_new(contentText.c_str());
  gtk_label_set_xalign(GTK_LABEL(content), 0.0f);
  gtk_label_set_line_wrap(GTK_LABEL(content), TRUE);
  gtk_box_pack_start(GTK_BOX(area), content, FALSE, FALSE, 0);
  return area;
}

}  // namespace

MessageBoxAnswer runYesNoQuestion(GtkWindow* parent, std::string_view text,
                                  std::string_view caption, MessageBoxIcon icon) {
  // A string_view need not end in a zero byte, so GTK gets a copy. The text goes in as an argument
  // of "%s", because a percent sign in it would otherwise be read as a format.
  const std::string body(text);
  const GtkMessageType type =
      icon == MessageBoxIcon::kQuestion ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_WARNING;
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s", body.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Yes", GTK_RESPONSE_YES, "_No", GTK_RESPONSE_NO,
                         nullptr);
  // No is the default, so Return without a choice does not agree to anything.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_NO);
  const std::string title(caption);
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  // Esc and closing the dialog give GTK_RESPONSE_DELETE_EVENT: No.
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return response == GTK_RESPONSE_YES ? MessageBoxAnswer::kYes : MessageBoxAnswer::kNo;
}

std::optional<FileChoice> runOpenFileDialog(GtkWindow* parent, const FileDialogRequest& request) {
  GtkWidget* dialog = newChooser(parent, request, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  const std::vector<GtkFileFilter*> filters = addFilters(chooser, request.filters);
  if (!request.initialFolder.empty())
    gtk_file_chooser_set_current_folder(chooser, request.initialFolder.c_str());
  gtk_file_chooser_set_select_multiple(chooser, request.multiple ? TRUE : FALSE);
  std::optional<FileChoice> choice;
  // The open action accepts only an existing file; a typed name that names none is refused
  // by the chooser itself, and one that vanished meanwhile is checked here.
  while (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    // Each continue below runs the same dialog again, with the folder and filter the user left in
    // it.
    if (request.multiple) {
      std::vector<std::string> paths = chosenPaths(chooser);
      if (paths.empty()) continue;
      // A braced list is evaluated from left to right, so the first path is copied before the
      // whole list is moved away. The order of these members therefore matters.
      choice = FileChoice{paths.front(), chosenFilterIndex(chooser, filters), std::move(paths)};
      break;
    }
    std::optional<std::string> path = chosenPath(chooser);
    std::error_code error;
    if (!path || !std::filesystem::exists(*path, error)) continue;
    choice = FileChoice{std::move(*path), chosenFilterIndex(chooser, filters)};
    break;
  }
  // Both ways out of the loop come here; after a cancel the choice is still empty.
  gtk_widget_destroy(dialog);
  // The caller usually reads the chosen file at once, on this thread: the chooser must leave
  // the screen now, not when the window's loop next runs.
  gdk_display_flush(gdk_display_get_default());
  return choice;
}

std::optional<FileChoice> runSaveFileDialog(GtkWindow* parent, const FileDialogRequest& request) {
  GtkWidget* dialog = newChooser(parent, request, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  const std::vector<GtkFileFilter*> filters = addFilters(chooser, request.filters);
  const std::filesystem::path initial(request.initialName);
  // An absolute initial name is split: "/work/plan.dwg" opens the folder "/work" with "plan.dwg"
  // filled in. A relative one sets only the name, dropping any folder in it.
  if (initial.has_parent_path() && initial.is_absolute()) {
    gtk_file_chooser_set_current_folder(chooser, initial.parent_path().c_str());
    gtk_file_chooser_set_current_name(chooser, initial.filename().c_str());
  } else if (!request.initialName.empty()) {
    gtk_file_chooser_set_current_name(chooser, initial.filename().c_str());
  }
  std::optional<FileChoice> choice;
  while (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    std::optional<std::string> path = chosenPath(chooser);
    if (!path) continue;
    // The default extension comes without its dot: "plan" with "dwg" becomes "plan.dwg", while
    // "plan.v2" already has an extension and stays as typed. This must come before the existence
    // check, which has to see the final name.
    if (!request.defaultExtension.empty() && !std::filesystem::path(*path).has_extension())
      *path += "." + request.defaultExtension;
    // The chooser's own confirmation cannot know the extension added above.
    std::error_code error;
    // The question stands over the chooser, and a refusal returns to the chooser so that another
    // name can be given.
    if (std::filesystem::exists(*path, error) && !confirmReplace(GTK_WINDOW(dialog), *path))
      continue;
    choice = FileChoice{std::move(*path), chosenFilterIndex(chooser, filters)};
    break;
  }
  gtk_widget_destroy(dialog);
  return choice;
}

// Each link is a button whose click ends the dialog with the link's id as the response. Returns
// that id, kCommandLinkCancelled, or kCommandLinkUnavailable when there is no dialog to show.
int runCommandLinkDialog(GtkWindow* parent, const CommandLinkDialog& request) {
  GtkWidget* dialog = newTaskDialog(parent, request.title);
  if (!dialog) return kCommandLinkUnavailable;
  GtkWidget* area = addTaskDialogTexts(dialog, request.instruction, request.content);

  for (const CommandLink& link : request.links) {
    GtkWidget* button = gtk_button_new();
    GtkWidget* label = gtk_label_new(nullptr);
    gchar* text = g_markup_printf_escaped("<b>%s</b>\n<small>%s</small>", link.text.c_str(),
                                          link.note.c_str());
    gtk_label_set_markup(GTK_LABEL(label), text);
    g_free(text);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_container_add(GTK_CONTAINER(button), label);
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    // Command links stack in the content, not along the button row.
    gtk_box_pack_start(GTK_BOX(area), button, FALSE, FALSE, 0);
    // The id travels on the button itself, so one handler serves all links and needs no pointer
    // into the request.
    g_object_set_data(G_OBJECT(button), "kv-link-id", GINT_TO_POINTER(link.id));
    // The plus sign turns the lambda, which captures nothing, into the plain function pointer that
    // G_CALLBACK can cast.
    g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton* clicked, gpointer owner) {
                       gtk_dialog_response(
                           GTK_DIALOG(owner),
                           GPOINTER_TO_INT(g_object_get_data(G_OBJECT(clicked), "kv-link-id")));
                     }),
                     dialog);
    if (link.id == request.defaultId) {
      // A widget must be allowed to be the default before it can take that role, so the order of
      // these calls matters.
      gtk_widget_set_can_default(button, TRUE);
      gtk_widget_grab_default(button);
      gtk_widget_grab_focus(button);
    }
  }
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
  gtk_widget_show_all(dialog);
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Only an id from the request is returned; Cancel, Esc and closing the dialog match no link and
  // fall through.
  for (const CommandLink& link : request.links)
    if (response == link.id) return link.id;
  return kCommandLinkCancelled;
}

RadioChoiceAnswer runRadioChoiceDialog(GtkWindow* parent, const RadioChoiceDialog& request) {
  // This is also the answer when no dialog can be shown: the choice is the one the caller passed
  // in.
  RadioChoiceAnswer answer{kCommandLinkUnavailable, request.selectedId};
  GtkWidget* dialog = newTaskDialog(parent, request.title);
  if (!dialog) return answer;
  GtkWidget* area = addTaskDialogTexts(dialog, request.instruction, request.content);
  std::vector<GtkWidget*> radios;
  GSList* group = nullptr;
  for (const RadioChoice& choice : request.choices) {
    GtkWidget* radio = gtk_radio_button_new_with_label(group, choice.text.c_str());
    // Adding a radio button changes the head of the group's list, so the group is fetched anew for
    // the next one. All of them then exclude one another.
    group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(radio));
    // GTK keeps one button of a group active, so when selectedId matches no choice the first stays
    // selected.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(radio), choice.id == request.selectedId);
    gtk_box_pack_start(GTK_BOX(area), radio, FALSE, FALSE, 0);
    radios.push_back(radio);
  }
  // The extra buttons answer with their own ids, which are looked up again after the run.
  for (const RadioChoice& button : request.buttons)
    gtk_dialog_add_button(GTK_DIALOG(dialog), button.text.c_str(), button.id);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_OK", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  gtk_widget_show_all(dialog);
  // The selected radio button has the focus, so Return takes OK and the arrows move it.
  for (std::size_t i = 0; i < radios.size(); ++i)
    if (request.choices[i].id == request.selectedId) gtk_widget_grab_focus(radios[i]);
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  // The state is read while the radio buttons still exist, and for every response: even after
  // Cancel the answer carries the choice that was active.
  for (std::size_t i = 0; i < radios.size(); ++i) {
    if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(radios[i])))
      answer.choice = request.choices[i].id;
  }
  gtk_widget_destroy(dialog);
  // Cancelled stands unless the response was OK or the id of one of the request's buttons.
  answer.button = kCommandLinkCancelled;
  if (response == GTK_RESPONSE_OK) answer.button = kRadioChoiceOk;
  for (const RadioChoice& button : request.buttons)
    if (response == button.id) answer.button = button.id;
  return answer;
}

}  // namespace kv::platform::ui
