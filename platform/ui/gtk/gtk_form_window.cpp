// A form window on GTK: the controls in a GtkFixed at their rectangles times the scale, the
// swatches and canvases painted by the handler on an image canvas, canvases taking keys and the
// mouse, Enter pressing the default button and Esc the cancel one elsewhere, all inside a nested
// main loop while the owner takes no input.
#include "platform/ui/gtk/gtk_form_window.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/gfx/canvas.h"
#include "platform/ui/gtk/gtk_dialogs.h"
#include "platform/ui/virtual_keys.h"

namespace kv::platform::ui {
namespace {

// The interface face of the desktop program's own windows.
constexpr char kFormFontFamily[] = "NanumGothic";
// loadStyle replaces a computed size below kMinFontPixels with kSmallFontPixels, so text on a
// small scale keeps a fixed 9 pixels.
constexpr int kMinFontPixels = 10;
constexpr int kSmallFontPixels = 9;

// The form lives for one run: the constructor builds the widgets, run shows them and blocks, and
// GTK signals reach the static callbacks, which get the form as their user data and pass events to
// the handler by control id. Closing destroys the window at once but not this object, so methods
// called later must cope with a null window_ and an empty widgets_. The spec and the handler are
// held by reference and must outlive the form. Sizes come in three units: the spec's logical ones,
// device pixels (times scale_) and toolkit units (device pixels divided by factor_).
class GtkFormWindow final : public FormWindow {
 public:
  GtkFormWindow(GtkWindow* owner, unsigned dpi, const FormWindowSpec& spec, FormHandler& handler)
      : spec_(spec), handler_(handler) {
    // The factor is set before the scale, since scaleOn multiplies by it, and is at least 1
    // because units divides by it.
    factor_ = owner ? std::max(gtk_widget_get_scale_factor(GTK_WIDGET(owner)), 1) : 1;
    scale_ = scaleOn(owner ? GTK_WIDGET(owner) : nullptr, dpi);
    // With several default buttons the last one listed wins; with none the id stays 0, which click
    // ignores.
    for (const FormControl& control : spec.controls)
      if (control.kind == FormControlKind::kDefaultButton) defaultId_ = control.id;

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), spec.title.c_str());
    if (!spec.windowClass.empty()) {
      // Still the only way GTK 3 names the X class of one window apart from the program's.
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      gtk_window_set_wmclass(GTK_WINDOW(window_), spec.windowClass.c_str(),
                             spec.windowClass.c_str());
      G_GNUC_END_IGNORE_DEPRECATIONS
    }
    gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
    gtk_window_set_modal(GTK_WINDOW(window_), TRUE);
    gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_DIALOG);
    // An opaque window: with an alpha visual and no compositing manager the X server keeps
    // the window's pixels off screen.
    gtk_widget_set_visual(window_, gdk_screen_get_system_visual(gtk_widget_get_screen(window_)));
    if (owner) {
      gtk_window_set_transient_for(GTK_WINDOW(window_), owner);
      gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER_ON_PARENT);
    }
    fixed_ = gtk_fixed_new();
    // The limit must be known before clientWidth and clientHeight are asked, here and when
    // sizeControl fits the canvases.
    limitToWorkArea(owner ? GTK_WIDGET(owner) : nullptr);
    gtk_widget_set_size_request(fixed_, clientWidth(), clientHeight());
    gtk_container_add(GTK_CONTAINER(window_), fixed_);
    style_ = gtk_css_provider_new();
    loadStyle();
    for (const FormControl& control : spec.controls) {
      GtkWidget* widget = makeControl(control);
      sizeControl(widget, control);
      gtk_fixed_put(GTK_FIXED(fixed_), widget, units(control.x), units(control.y));
      applyStyle(widget);
      // Every control goes into placed_, so its index there is also its index in the spec. Only
      // those with an id go into widgets_; an id of 0 marks a control that the handler cannot
      // address.
      placed_.push_back(widget);
      if (control.id != 0) widgets_[control.id] = {widget, control.kind};
    }
    g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(onScaleFactorChanged), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(onKeyPress), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(onDestroy), this);
  }

  // Destroying the window here still runs onDestroy on a living object, which quits no loop
  // because looping_ is false by now. The provider's own reference is dropped last.
  ~GtkFormWindow() override {
    if (window_) gtk_widget_destroy(window_);
    if (style_) g_object_unref(style_);
  }

  void run(GtkWindow* owner) {
    // The handler fills in the controls before anything is on the screen. It may also close the
    // form here, in which case no loop is started.
    handler_.onCreate(*this);
    if (!window_) return;
    gtk_widget_show_all(window_);
    // gtk_widget_show_all shows hidden controls too, so those that setVisible noted earlier are
    // hidden again before the window is presented.
    for (const int id : hidden_)
      if (GtkWidget* widget = widgetOf(id)) gtk_widget_hide(widget);
    gtk_window_present(GTK_WINDOW(window_));
    if (GtkWidget* button = widgetOf(defaultId_)) gtk_widget_grab_default(button);
    // A canvas takes the focus from the start. The map is ordered by id, so with several canvases
    // the one with the highest id ends up with it.
    for (const auto& [id, entry] : widgets_)
      if (entry.kind == FormControlKind::kCanvas) gtk_widget_grab_focus(entry.widget);
    // The owner takes no input until the form is gone, then has the focus back.
    if (owner) gtk_widget_set_sensitive(GTK_WIDGET(owner), FALSE);
    // The flag tells onDestroy that a loop is there to quit. gtk_main returns once the window is
    // destroyed, whether by close or by the user.
    looping_ = true;
    gtk_main();
    looping_ = false;
    if (owner) {
      gtk_widget_set_sensitive(GTK_WIDGET(owner), TRUE);
      gtk_window_present(owner);
    }
  }

  // Works by the widget's type, not the control's kind. A check box is also a button and gives its
  // label; an unknown id gives an empty string.
  std::string text(int id) const override {
    GtkWidget* widget = widgetOf(id);
    if (!widget) return {};
    if (GTK_IS_ENTRY(widget)) return gtk_entry_get_text(GTK_ENTRY(widget));
    if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
    if (GTK_IS_BUTTON(widget)) {
      const char* label = gtk_button_get_label(GTK_BUTTON(widget));
      return label ? label : "";
    }
    return {};
  }
  void setText(int id, std::string_view text) override {
    GtkWidget* widget = widgetOf(id);
    const std::string copy(text);
    if (!widget) return;
    // A change made here is no edit of the user's.
    settingQuietly_ = true;
    // GTK emits "changed" from within this call, so the flag needs to be up only for its length.
    if (GTK_IS_ENTRY(widget)) gtk_entry_set_text(GTK_ENTRY(widget), copy.c_str());
    if (GTK_IS_LABEL(widget)) gtk_label_set_text(GTK_LABEL(widget), copy.c_str());
    settingQuietly_ = false;
  }
  int selectedIndex(int id) const override {
    GtkWidget* widget = widgetOf(id);
    if (!widget || !GTK_IS_COMBO_BOX(widget)) return -1;
    // GTK gives -1 when no row is active, the same value as for an id that is not a drop-down.
    return gtk_combo_box_get_active(GTK_COMBO_BOX(widget));
  }
  void select(int id, int index) override {
    GtkWidget* widget = widgetOf(id);
    if (!widget || !GTK_IS_COMBO_BOX(widget)) return;
    settingQuietly_ = true;
    // An index of -1 leaves no row active. The flag keeps onDropDownChanged from reporting this as
    // the user's choice.
    gtk_combo_box_set_active(GTK_COMBO_BOX(widget), index);
    settingQuietly_ = false;
  }
  void setVisible(int id, bool visible) override {
    // Kept for the first showing, which shows every control.
    if (visible)
      hidden_.erase(id);
    else
      hidden_.insert(id);
    // Before the first showing only the note in hidden_ counts, and run applies it. After the form
    // is closed widgetOf finds nothing, so the null window_ is not touched.
    GtkWidget* widget = widgetOf(id);
    if (!widget || !gtk_widget_get_visible(window_)) return;
    if (visible)
      gtk_widget_show(widget);
    else
      gtk_widget_hide(widget);
  }
  std::optional<std::uint32_t> chooseColor(std::string_view title, std::uint32_t initial) override {
    if (!window_) return std::nullopt;
    const std::string caption(title);
    GtkWidget* dialog = gtk_color_chooser_dialog_new(caption.c_str(), GTK_WINDOW(window_));
    gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(dialog), FALSE);
    // Colours are packed as 0xRRGGBB: 0xFF8000 becomes red 1.0, green 128/255 (about 0.502) and
    // blue 0.
    const GdkRGBA start{((initial >> 16) & 0xFF) / 255.0, ((initial >> 8) & 0xFF) / 255.0,
                        (initial & 0xFF) / 255.0, 1.0};
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(dialog), &start);
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    GdkRGBA chosen{};
    // The colour is read before the dialog goes, and dropped below unless the user pressed OK.
    gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(dialog), &chosen);
    gtk_widget_destroy(dialog);
    if (response != GTK_RESPONSE_OK) return std::nullopt;
    // Clamping keeps each channel within 8 bits, so it cannot spill into its neighbour. Rounding
    // brings 0.502 back to 128, where cutting off could lose a step.
    const auto channel = [](double v) {
      return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
    };
    return channel(chosen.red) << 16 | channel(chosen.green) << 8 | channel(chosen.blue);
  }
  std::optional<FileChoice> chooseFileToOpen(const FileDialogRequest& request) override {
    if (!window_) return std::nullopt;
    return runOpenFileDialog(GTK_WINDOW(window_), request);
  }
  bool checked(int id) const override {
    // A control that is missing or cannot be toggled counts as not checked.
    GtkWidget* widget = widgetOf(id);
    return widget && GTK_IS_TOGGLE_BUTTON(widget) &&
           gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget));
  }
  void setChecked(int id, bool on) override {
    GtkWidget* widget = widgetOf(id);
    if (!widget || !GTK_IS_TOGGLE_BUTTON(widget)) return;
    // A change made here is no click of the user's.
    settingQuietly_ = true;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), on);
    settingQuietly_ = false;
  }
  void redraw(int id) override {
    // This only marks the widget for painting; the handler's paint call comes later from the main
    // loop, through onDrawPainted.
    if (GtkWidget* widget = widgetOf(id)) gtk_widget_queue_draw(widget);
  }
  double scale() const override { return scale_; }
  void close() override {
    // The destroy signal runs onDestroy before this returns, so window_ is null afterwards and a
    // second call does nothing.
    if (window_) gtk_widget_destroy(window_);
  }
  void showMessageBox(std::string_view text, std::string_view caption,
                      MessageBoxIcon icon) override {
    const GtkMessageType type = icon == MessageBoxIcon::kError     ? GTK_MESSAGE_ERROR
                                : icon == MessageBoxIcon::kWarning ? GTK_MESSAGE_WARNING
                                                                   : GTK_MESSAGE_INFO;
    // GTK needs zero-terminated strings, so the views are copied. A closed form has no window to
    // serve as parent, and the box then stands alone.
    const std::string body(text);
    GtkWidget* dialog =
        gtk_message_dialog_new(window_ ? GTK_WINDOW(window_) : nullptr, GTK_DIALOG_MODAL, type,
                               GTK_BUTTONS_OK, "%s", body.c_str());
    const std::string title(caption);
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
  }
  MessageBoxAnswer askYesNo(std::string_view text, std::string_view caption) override {
    const std::string body(text);
    GtkWidget* dialog =
        gtk_message_dialog_new(window_ ? GTK_WINDOW(window_) : nullptr, GTK_DIALOG_MODAL,
                               GTK_MESSAGE_WARNING, GTK_BUTTONS_YES_NO, "%s", body.c_str());
    const std::string title(caption);
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_NO);
    // As a system message box does, the buttons' letters answer without Alt.
    g_signal_connect(dialog, "key-press-event", G_CALLBACK(onQuestionKey), nullptr);
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    // Esc and closing the box give other responses than Yes, so they count as No.
    return response == GTK_RESPONSE_YES ? MessageBoxAnswer::kYes : MessageBoxAnswer::kNo;
  }
  std::optional<std::string> chooseFolder(std::string_view title) override {
    const std::string caption(title);
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new(caption.c_str(), window_ ? GTK_WINDOW(window_) : nullptr,
                                    GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
                                    GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
    std::optional<std::string> chosen;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      // The path belongs to the caller: it is copied into the result and freed. An accepted choice
      // without a local path leaves the result empty.
      if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
        chosen = path;
        g_free(path);
      }
    }
    gtk_widget_destroy(dialog);
    return chosen;
  }

 private:
  // The kind is kept beside the widget because a canvas and a swatch are both drawing areas, which
  // GTK's type checks cannot tell apart.
  struct Entry {
    GtkWidget* widget = nullptr;
    FormControlKind kind = FormControlKind::kLabel;
  };

  // The form's scale for a DPI on the monitor of the anchor (the primary one without it).
  // The monitor of the anchor, or the primary one without it.
  static GdkMonitor* monitorOf(GtkWidget* anchor) {
    GdkDisplay* display = gdk_display_get_default();
    // A widget has no GDK window until it is realized; until then the primary monitor stands in
    // for its own.
    GdkWindow* anchorWindow = anchor ? gtk_widget_get_window(anchor) : nullptr;
    if (display && anchorWindow) return gdk_display_get_monitor_at_window(display, anchorWindow);
    return display ? gdk_display_get_primary_monitor(display) : nullptr;
  }
  double scaleOn(GtkWidget* anchor, unsigned dpi) const {
    // This size serves when no monitor is found. GTK gives work areas in toolkit units, so the
    // factor turns them into device pixels for the spec's function: 1920 at factor 2 is 3840.
    GdkRectangle work{0, 0, 1920, 1080};
    if (GdkMonitor* monitor = monitorOf(anchor)) gdk_monitor_get_workarea(monitor, &work);
    return spec_.scaleFor
               ? spec_.scaleFor(dpi == 0 ? 96 : dpi, work.width * factor_, work.height * factor_)
               : 1.0;
  }

  // The window moved to a monitor of another scale factor: the DPI follows it, and the form is
  // laid out, lettered and painted again at the new scale, kept inside the monitor's work area.
  static void onScaleFactorChanged(GtkWidget* window, GParamSpec*, gpointer self) {
    auto* form = static_cast<GtkFormWindow*>(self);
    // The order counts: the scale needs the new factor, the limit needs the new scale, and the
    // sizes below need all three.
    form->factor_ = std::max(gtk_widget_get_scale_factor(window), 1);
    form->scale_ = form->scaleOn(window, static_cast<unsigned>(96 * form->factor_));
    form->limitToWorkArea(window);
    gtk_widget_set_size_request(form->fixed_, form->clientWidth(), form->clientHeight());
    // placed_ runs parallel to the spec's controls, so the same index gives a widget and its
    // logical rectangle.
    for (std::size_t i = 0; i < form->placed_.size(); ++i) {
      const FormControl& control = form->spec_.controls[i];
      form->sizeControl(form->placed_[i], control);
      gtk_fixed_move(GTK_FIXED(form->fixed_), form->placed_[i], form->units(control.x),
                     form->units(control.y));
    }
    form->loadStyle();
    form->keepInsideWorkArea();
    for (const auto& [id, entry] : form->widgets_) {
      if (entry.kind != FormControlKind::kCanvas) continue;
      // Each canvas is told the new DPI, 192 for a factor of 2, so that its handler can adapt what
      // it keeps for the old scale.
      WindowMessage message;
      message.id = kWmDpiChanged;
      message.wParam = static_cast<std::uint64_t>(96 * form->factor_);
      form->handler_.onCanvasMessage(*form, id, message);
    }
    gtk_widget_queue_draw(window);
  }
  void keepInsideWorkArea() {
    GdkDisplay* display = gdk_display_get_default();
    GdkWindow* own = gtk_widget_get_window(window_);
    GdkMonitor* monitor =
        display && own ? gdk_display_get_monitor_at_window(display, own) : nullptr;
    // Without a realized window or a monitor there is nothing to measure against, and the window
    // stays where it is.
    if (!monitor) return;
    GdkRectangle work;
    gdk_monitor_get_workarea(monitor, &work);
    int x = 0;
    int y = 0;
    gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
    const int width = clientWidth();
    const int height = clientHeight();
    // The inner minimum pulls the right edge in, the outer maximum then protects the left one. On
    // a work area from 0 to 1920 a form 600 wide at 1500 moves to 1320; one wider than the area
    // starts at its left edge.
    x = std::max(work.x, std::min(x, work.x + work.width - width));
    y = std::max(work.y, std::min(y, work.y + work.height - height));
    gtk_window_move(GTK_WINDOW(window_), x, y);
  }

  // Rounds to device pixels first, then divides down to toolkit units: 101 at scale 1.5 and factor
  // 1 gives 152, and at scale 3.0 and factor 2 gives 303 / 2 = 151.
  int units(int logical) const { return static_cast<int>(std::lround(logical * scale_)) / factor_; }
  // The client size in toolkit units, within the work area less the inset when there is one.
  int clientWidth() const { return std::min(units(spec_.width), maxClient_.width); }
  int clientHeight() const { return std::min(units(spec_.height), maxClient_.height); }
  void limitToWorkArea(GtkWidget* anchor) {
    // The starting limit is the form's full size, so without an inset or a monitor nothing is cut.
    maxClient_ = {0, 0, units(spec_.width), units(spec_.height)};
    if (spec_.workAreaInset <= 0) return;
    GdkRectangle work{0, 0, maxClient_.width, maxClient_.height};
    GdkMonitor* monitor = monitorOf(anchor);
    if (!monitor) return;
    gdk_monitor_get_workarea(monitor, &work);
    // The inset is given in device pixels and rounded up, so the margin is not too small: 25 at
    // factor 2 becomes 13. A form 1200 wide on a work area of 1000 with an inset of 25 at factor 1
    // is limited to 975.
    const int inset = (spec_.workAreaInset + factor_ - 1) / factor_;
    maxClient_.width = std::max(1, std::min(maxClient_.width, work.width - inset));
    maxClient_.height = std::max(1, std::min(maxClient_.height, work.height - inset));
  }
  // A canvas ends where the client area does; other controls keep their size.
  void sizeControl(GtkWidget* widget, const FormControl& control) {
    int width = units(control.width);
    int height = units(control.height);
    if (control.kind == FormControlKind::kCanvas) {
      // A canvas at x 10 that wants 1180 in a client area of 975 gets 965. It keeps at least 1, as
      // a canvas starting beyond the edge would otherwise get a size of 0 or less.
      width = std::max(1, std::min(width, clientWidth() - units(control.x)));
      height = std::max(1, std::min(height, clientHeight() - units(control.y)));
    }
    gtk_widget_set_size_request(widget, width, height);
  }
  // Null for id 0, for unknown ids and for every id once the form is closed, since onDestroy
  // empties the map.
  GtkWidget* widgetOf(int id) const {
    const auto found = widgets_.find(id);
    return found == widgets_.end() ? nullptr : found->second.widget;
  }

  // Makes the widget and connects its signals; the constructor then sizes, places and styles it.
  // The window takes ownership when the widget is put into fixed_.
  GtkWidget* makeControl(const FormControl& control) {
    const char* text = control.text.c_str();
    switch (control.kind) {
      case FormControlKind::kGroup:
        return gtk_frame_new(text);
      case FormControlKind::kLabel: {
        GtkWidget* label = gtk_label_new(text);
        gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
        gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
        // Asking for one character's width lets the rectangle from sizeControl decide the width,
        // and the text wraps inside it.
        gtk_label_set_max_width_chars(GTK_LABEL(label), 1);
        return label;
      }
      case FormControlKind::kSunkenLabel: {
        GtkWidget* frame = gtk_frame_new(nullptr);
        gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
        gtk_container_add(GTK_CONTAINER(frame), gtk_label_new(text));
        return frame;
      }
      case FormControlKind::kCheckBox: {
        GtkWidget* box = gtk_check_button_new_with_label(text);
        g_signal_connect(box, "toggled", G_CALLBACK(onToggled), this);
        return box;
      }
      // No "changed" handler is connected here, so edits of a number are not reported; the handler
      // reads them with text.
      case FormControlKind::kNumberEntry: {
        GtkWidget* entry = gtk_entry_new();
        gtk_entry_set_alignment(GTK_ENTRY(entry), 1.0f);
        gtk_entry_set_width_chars(GTK_ENTRY(entry), 1);
        return entry;
      }
      case FormControlKind::kButton:
      case FormControlKind::kDefaultButton: {
        GtkWidget* button = gtk_button_new_with_label(text);
        if (control.kind == FormControlKind::kDefaultButton)
          gtk_widget_set_can_default(button, TRUE);
        g_signal_connect(button, "clicked", G_CALLBACK(onButtonClicked), this);
        return button;
      }
      case FormControlKind::kTextEntry: {
        GtkWidget* entry = gtk_entry_new();
        gtk_entry_set_width_chars(GTK_ENTRY(entry), 1);
        // The text is set before the signal is connected, so the initial value does not count as
        // an edit.
        gtk_entry_set_text(GTK_ENTRY(entry), text);
        g_signal_connect(entry, "changed", G_CALLBACK(onEntryChanged), this);
        return entry;
      }
      case FormControlKind::kDropDown: {
        GtkWidget* list = gtk_combo_box_text_new();
        // One row per line of the text: "Red\nBlue" gives two. A newline at the end adds no row,
        // but an empty line in the middle adds an empty one.
        std::string_view lines = control.text;
        while (!lines.empty()) {
          const std::size_t end = lines.find('\n');
          const std::string line(lines.substr(0, end));
          gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(list), line.c_str());
          if (end == std::string_view::npos) break;
          lines.remove_prefix(end + 1);
        }
        // The first row is chosen before "changed" is connected, so the handler hears nothing of
        // it.
        gtk_combo_box_set_active(GTK_COMBO_BOX(list), 0);
        g_signal_connect(list, "changed", G_CALLBACK(onDropDownChanged), this);
        return list;
      }
      case FormControlKind::kCanvas: {
        GtkWidget* area = gtk_drawing_area_new();
        // A drawing area takes neither focus nor input unless asked to. Without these calls no
        // key, mouse or wheel event would reach the canvas.
        gtk_widget_set_can_focus(area, TRUE);
        gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                        GDK_KEY_PRESS_MASK | GDK_POINTER_MOTION_MASK |
                                        GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK |
                                        GDK_SMOOTH_SCROLL_MASK);
        g_signal_connect(area, "draw", G_CALLBACK(onDrawPainted), this);
        g_signal_connect(area, "size-allocate", G_CALLBACK(onCanvasSize), this);
        g_signal_connect(area, "button-press-event", G_CALLBACK(onCanvasPress), this);
        g_signal_connect(area, "button-release-event", G_CALLBACK(onCanvasRelease), this);
        g_signal_connect(area, "motion-notify-event", G_CALLBACK(onCanvasMotion), this);
        g_signal_connect(area, "leave-notify-event", G_CALLBACK(onCanvasLeave), this);
        g_signal_connect(area, "scroll-event", G_CALLBACK(onCanvasScroll), this);
        return area;
      }
      case FormControlKind::kSwatch: {
        GtkWidget* area = gtk_drawing_area_new();
        gtk_widget_set_can_focus(area, TRUE);
        gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_KEY_PRESS_MASK);
        g_signal_connect(area, "draw", G_CALLBACK(onDrawPainted), this);
        // Swatches have no key handler of their own: Return and space reach them through
        // onKeyPress on the window.
        g_signal_connect(area, "button-press-event", G_CALLBACK(onSwatchPress), this);
        return area;
      }
    }
    return gtk_label_new(text);
  }

  // Looks a widget up by its address. Controls without an id give 0, which the callbacks take to
  // mean that nothing is to be reported.
  int idOf(GtkWidget* widget) const {
    for (const auto& [id, entry] : widgets_)
      if (entry.widget == widget) return id;
    return 0;
  }

  // The font of every control, and room for controls as small as their rectangles.
  // Loading again replaces the provider's rules, so every control takes a new scale's font.
  void loadStyle() {
    // At scale 1.5 this gives 18. At scale 0.5 it gives 6, which is below the minimum and becomes
    // 9.
    long pixels = std::lround(12.0 * scale_);
    if (pixels < kMinFontPixels) pixels = kSmallFontPixels;
    // CSS sizes are in toolkit units: 24 pixels at factor 2 are written as 12px. The zero heights
    // and paddings lift the theme's minimum, which would make small entries and buttons larger
    // than their rectangles.
    const std::string css =
        std::string("* { font-family: \"") + kFormFontFamily +
        "\"; font-size: " + std::to_string(pixels / factor_) +
        "px; } entry, button { min-height: 0; padding-top: 0; padding-bottom: 0; }" + fieldStyle();
    gtk_css_provider_load_from_data(style_, css.c_str(), -1, nullptr);
  }
  // The entries' and drop-downs' own colours and size, when the form gives them.
  std::string fieldStyle() const {
    if (!spec_.fieldLook) return {};
    const FormFieldLook& look = *spec_.fieldLook;
    const auto hex = [](std::uint32_t rgb) {
      static constexpr char kDigits[] = "0123456789abcdef";
      std::string text = "#";
      // Takes the six hex digits from the highest down: 0x1E90FF starts with 1 at shift 20 and
      // ends as "#1e90ff".
      for (int shift = 20; shift >= 0; shift -= 4)
        text += kDigits[(rgb >> shift) & 0xF];
      return text;
    };
    // The form's font size is scaled and brought to toolkit units as above, and never falls below
    // 1 pixel.
    const long pixels = std::max(1L, std::lround(look.fontSize * scale_) / factor_);
    return " entry, combobox, combobox * { color: " + hex(look.text) +
           "; background-color: " + hex(look.background) + "; background-image: none; " +
           "font-size: " + std::to_string(pixels) + "px; }";
  }
  static void applyStyleTo(GtkWidget* widget, gpointer self) {
    static_cast<GtkFormWindow*>(self)->applyStyle(widget);
  }
  void applyStyle(GtkWidget* widget) {
    // A provider added to one widget's style context does not reach its children, so the call goes
    // down the tree. gtk_container_forall also visits the inner parts, such as the button inside a
    // drop-down.
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(style_),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), applyStyleTo, this);
  }

  // The one way clicks reach the handler, whether they come from a button, a check box, a swatch
  // or a key. The handler may close the form in this call, so callers touch no widget after it.
  void click(int id) {
    if (id != 0) handler_.onClick(*this, id);
  }

  static void onButtonClicked(GtkWidget* widget, gpointer self) {
    auto* form = static_cast<GtkFormWindow*>(self);
    form->click(form->idOf(widget));
  }
  static void onToggled(GtkWidget* widget, gpointer self) {
    auto* form = static_cast<GtkFormWindow*>(self);
    // GTK emits "toggled" for changes made by setChecked too; the flag leaves only the user's.
    if (!form->settingQuietly_) form->click(form->idOf(widget));
  }
  static void onEntryChanged(GtkWidget* widget, gpointer self) {
    auto* form = static_cast<GtkFormWindow*>(self);
    if (form->settingQuietly_) return;
    if (const int id = form->idOf(widget); id != 0) form->handler_.onTextChanged(*form, id);
  }
  static void onDropDownChanged(GtkWidget* widget, gpointer self) {
    auto* form = static_cast<GtkFormWindow*>(self);
    if (form->settingQuietly_) return;
    if (const int id = form->idOf(widget); id != 0) form->handler_.onSelectionChanged(*form, id);
  }
  static gboolean onSwatchPress(GtkWidget* widget, GdkEventButton* event, gpointer self) {
    // A double click also sends an event of its own type, which is refused here so that it does
    // not count as one more click.
    if (event->type != GDK_BUTTON_PRESS || event->button != 1) return FALSE;
    auto* form = static_cast<GtkFormWindow*>(self);
    gtk_widget_grab_focus(widget);
    form->click(form->idOf(widget));
    return TRUE;
  }
  // A canvas message with the canvas's pixels: the toolkit counts in units of the scale factor.
  void sendToCanvas(GtkWidget* widget, WindowMessage message) {
    // A canvas without an id gets no messages.
    if (const int id = idOf(widget); id != 0) handler_.onCanvasMessage(*this, id, message);
  }
  std::int64_t canvasPoint(double x, double y) const {
    const auto pixel = [this](double v) {
      // The point is in device pixels, kept within the signed 16-bit range before it is packed. At
      // factor 2, 10.6 becomes 21. Negative values do occur, because GTK keeps sending events to
      // the canvas while a button is held and the pointer leaves it.
      return static_cast<std::int32_t>(std::clamp(std::floor(v * factor_), -32768.0, 32767.0));
    };
    return packPoint(pixel(x), pixel(y));
  }
  // Swatches and canvases are painted by the handler on a new image each time: a canvas that
  // failed is never drawn on again.
  static gboolean onDrawPainted(GtkWidget* widget, cairo_t* cr, gpointer self) {
    auto* form = static_cast<GtkFormWindow*>(self);
    // The image has one pixel per device pixel: a widget of 100 by 40 units at factor 2 is painted
    // on 200 by 80.
    const int width = gtk_widget_get_allocated_width(widget) * form->factor_;
    const int height = gtk_widget_get_allocated_height(widget) * form->factor_;
    if (width <= 0 || height <= 0) return TRUE;
    ImageCanvas face(width, height);
    // The kind decides between the two paint calls, and only a swatch is told whether to show the
    // focus.
    const int id = form->idOf(widget);
    const auto found = form->widgets_.find(id);
    if (found != form->widgets_.end() && found->second.kind == FormControlKind::kCanvas)
      form->handler_.paintCanvas(id, face, form->scale_);
    else
      form->handler_.paintSwatch(id, face, form->scale_, gtk_widget_has_visible_focus(widget));
    // The canvas must finish its drawing before its surface is used as a source.
    face.flush();
    cairo_save(cr);
    // The context already works in toolkit units, so the image is shrunk by the factor to match
    // the device pixels one to one. Restoring afterwards also takes the source away again, before
    // the image goes out of scope.
    cairo_scale(cr, 1.0 / form->factor_, 1.0 / form->factor_);
    cairo_set_source_surface(cr, face.cairoSurface(), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    return TRUE;
  }
  // GTK allocates a size before the first painting and after every change, so the handler learns
  // the size in device pixels before it paints.
  static void onCanvasSize(GtkWidget* widget, GdkRectangle* allocation, gpointer self) {
    auto* form = static_cast<GtkFormWindow*>(self);
    WindowMessage message;
    message.id = kWmSize;
    message.lParam = packSize(static_cast<std::uint32_t>(allocation->width * form->factor_),
                              static_cast<std::uint32_t>(allocation->height * form->factor_));
    form->sendToCanvas(widget, message);
  }
  static gboolean onCanvasPress(GtkWidget* widget, GdkEventButton* event, gpointer self) {
    // Only the first press of the left button counts; the extra event of a double click and the
    // other buttons are left to GTK.
    if (event->type != GDK_BUTTON_PRESS || event->button != 1) return FALSE;
    auto* form = static_cast<GtkFormWindow*>(self);
    // A click moves the focus here, so the keys that follow go to this canvas.
    gtk_widget_grab_focus(widget);
    WindowMessage message;
    message.id = kWmLButtonDown;
    message.lParam = form->canvasPoint(event->x, event->y);
    message.modifiers = keyModifiersFromState(event->state);
    form->sendToCanvas(widget, message);
    return TRUE;
  }
  static gboolean onCanvasRelease(GtkWidget* widget, GdkEventButton* event, gpointer self) {
    if (event->type != GDK_BUTTON_RELEASE || event->button != 1) return FALSE;
    auto* form = static_cast<GtkFormWindow*>(self);
    WindowMessage message;
    message.id = kWmLButtonUp;
    // The release may come from outside the canvas after a drag, so the point can lie beyond its
    // edges.
    message.lParam = form->canvasPoint(event->x, event->y);
    message.modifiers = keyModifiersFromState(event->state);
    form->sendToCanvas(widget, message);
    return TRUE;
  }
  static gboolean onCanvasMotion(GtkWidget* widget, GdkEventMotion* event, gpointer self) {
    auto* form = static_cast<GtkFormWindow*>(self);
    WindowMessage message;
    message.id = kWmMouseMove;
    message.lParam = form->canvasPoint(event->x, event->y);
    message.modifiers = keyModifiersFromState(event->state);
    form->sendToCanvas(widget, message);
    return TRUE;
  }
  static gboolean onCanvasLeave(GtkWidget* widget, GdkEventCrossing*, gpointer self) {
    WindowMessage message;
    message.id = kWmMouseLeave;
    // The message carries only its id; the pointer's position no longer matters to the canvas.
    static_cast<GtkFormWindow*>(self)->sendToCanvas(widget, message);
    return TRUE;
  }
  static gboolean onCanvasScroll(GtkWidget* widget, GdkEventScroll* event, gpointer self) {
    auto* form = static_cast<GtkFormWindow*>(self);
    std::int32_t delta = 0;
    if (event->direction == GDK_SCROLL_UP) delta = kWheelNotch;
    if (event->direction == GDK_SCROLL_DOWN) delta = -kWheelNotch;
    // Smooth scrolling gives one notch per event, whatever its size.
    if (event->direction == GDK_SCROLL_SMOOTH && std::isfinite(event->delta_y) &&
        event->delta_y != 0.0)
      delta = event->delta_y < 0.0 ? kWheelNotch : -kWheelNotch;
    if (delta == 0) return TRUE;
    WindowMessage message;
    message.id = kWmMouseWheel;
    message.wParam = packWheelDelta(delta);
    message.lParam = form->canvasPoint(event->x, event->y);
    message.modifiers = keyModifiersFromState(event->state);
    form->sendToCanvas(widget, message);
    return TRUE;
  }
  // Every key of a focused canvas is its own: the key first, then the character it types.
  gboolean canvasKey(GtkWidget* canvas, const GdkEventKey* event) {
    WindowMessage key;
    key.id = kWmKeyDown;
    key.modifiers = keyModifiersFromState(event->state);
    key.wParam = virtualKeyFromKeyval(event->keyval);
    // GTK reports Shift+Tab as a key of its own; the canvas gets plain Tab with the modifiers
    // beside it.
    if (event->keyval == GDK_KEY_ISO_Left_Tab) key.wParam = kVkTab;
    // A key without a virtual code sends no key-down, but the character it types still follows.
    if (key.wParam != 0) sendToCanvas(canvas, key);
    // The key may have closed the form.
    if (!window_) return TRUE;
    const std::uint32_t character = gdk_keyval_to_unicode(event->keyval);
    // Control characters, Delete (0x7F) and anything typed with Ctrl or Alt send no character. The
    // key A sends its key-down and then 'a', an arrow key only its key-down.
    if (character >= 0x20 && character != 0x7F && !(key.modifiers & kModifierAlt) &&
        !(event->state & GDK_CONTROL_MASK)) {
      WindowMessage typed;
      typed.id = kWmChar;
      typed.wParam = character;
      typed.modifiers = key.modifiers;
      sendToCanvas(canvas, typed);
    }
    return TRUE;
  }
  static gboolean onQuestionKey(GtkWidget* dialog, GdkEventKey* event, gpointer) {
    // With Ctrl or Alt held the key goes on to GTK, which handles the buttons' mnemonics. Lowering
    // the key below lets Y and N work with Shift or Caps Lock.
    if (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) return FALSE;
    const guint key = gdk_keyval_to_lower(event->keyval);
    if (key != GDK_KEY_y && key != GDK_KEY_n) return FALSE;
    gtk_dialog_response(GTK_DIALOG(dialog), key == GDK_KEY_y ? GTK_RESPONSE_YES : GTK_RESPONSE_NO);
    return TRUE;
  }
  // The window sees a key before the focused widget does. TRUE ends its handling here, FALSE lets
  // GTK pass it on to that widget.
  static gboolean onKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
    auto* form = static_cast<GtkFormWindow*>(self);
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(form->window_));
    // A focus outside widgets_, such as the inner button of a drop-down or no focus at all, counts
    // as a label, so Return there presses the default button.
    const FormControlKind focusKind = [&] {
      for (const auto& [id, entry] : form->widgets_)
        if (entry.widget == focus) return entry.kind;
      return FormControlKind::kLabel;
    }();
    if (focusKind == FormControlKind::kCanvas) return form->canvasKey(focus, event);
    switch (event->keyval) {
      case GDK_KEY_Escape:
        form->click(form->spec_.cancelId);
        return TRUE;
      case GDK_KEY_Return:
      case GDK_KEY_KP_Enter:
        // A focused button takes Enter itself; anywhere else it is the default button's.
        if (focusKind == FormControlKind::kButton || focusKind == FormControlKind::kCheckBox)
          return FALSE;
        // On a swatch Return acts as a click on it. The id is 0 when the form has no default
        // button, and click then does nothing.
        form->click(focusKind == FormControlKind::kSwatch ? form->idOf(focus) : form->defaultId_);
        return TRUE;
      case GDK_KEY_space:
        // Elsewhere space must stay with the widget: it types in an entry and presses a button.
        if (focusKind != FormControlKind::kSwatch) return FALSE;
        form->click(form->idOf(focus));
        return TRUE;
      default:
        return FALSE;
    }
  }
  static void onDestroy(GtkWidget*, gpointer self) {
    auto* form = static_cast<GtkFormWindow*>(self);
    // The widgets are about to go, so every pointer to them is dropped first. The object itself
    // lives on, and calls the handler still makes by id then find nothing.
    form->window_ = nullptr;
    form->widgets_.clear();
    form->placed_.clear();
    // Only the form's own loop ends with it, never the main window's.
    if (form->looping_) gtk_main_quit();
  }

  const FormWindowSpec& spec_;
  FormHandler& handler_;
  GtkWidget* window_ = nullptr;
  GtkWidget* fixed_ = nullptr;
  // Every control's widget, in the order the form lists its controls.
  std::vector<GtkWidget*> placed_;
  GtkCssProvider* style_ = nullptr;
  // Controls that have an id, for lookups from the handler's side by id and from GTK's side
  // through idOf.
  std::map<int, Entry> widgets_;
  double scale_ = 1.0;
  int factor_ = 1;
  // The largest client area in toolkit units.
  GdkRectangle maxClient_{0, 0, 0, 0};
  int defaultId_ = 0;
  // The ids to be kept hidden, including those noted before the window is first shown.
  std::set<int> hidden_;
  // True only while the form itself changes a control; the change callbacks then stay silent.
  bool settingQuietly_ = false;
  bool looping_ = false;
};

}  // namespace

// Blocks until the form is closed, with events still handled by the nested loop. The form is a
// local object, so the handler must not keep the reference it was given after this returns.
bool runGtkFormWindow(GtkWindow* owner, unsigned dpi, const FormWindowSpec& spec,
                      FormHandler& handler) {
  GtkFormWindow form(owner, dpi, spec, handler);
  form.run(owner);
  return true;
}

}  // namespace kv::platform::ui
