#include "platform/ui/gtk/gtk_window_host.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "platform/ui/gtk/gtk_window_state.h"

namespace kv::platform::ui {
namespace {

// The entry's look: the interface font at 13 px and no height of its own, so that it fills
// exactly the field the window code places it in.
constexpr char kCommandLineCss[] =
    "entry { font-family: \"NanumGothic\"; font-size: 13px; min-height: 0;"
    " padding-top: 0; padding-bottom: 0; }";

void applyCommandLineCss(GtkWidget* entry) {
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, kCommandLineCss, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(entry), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

// "#RRGGBB" of 0xRRGGBB.
std::string cssColour(std::uint32_t rgb) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "#";
  for (int shift = 20; shift >= 0; shift -= 4)
    text += kDigits[(rgb >> shift) & 0xF];
  return text;
}

// The theme's colours on the entry: a flat field of the background without the toolkit
// theme's gradient, border or focus ring, so that it reads as part of the command card.
std::string commandLineColourCss(std::uint32_t text, std::uint32_t background,
                                 int letterSpacingPx) {
  const std::string ground = cssColour(background);
  return "entry { color: " + cssColour(text) + "; background-color: " + ground +
         "; background-image: none; border-color: " + ground +
         "; box-shadow: none; outline-color: transparent; letter-spacing: " +
         std::to_string(letterSpacingPx) + "px; } entry selection { color: " + ground +
         "; background-color: " + cssColour(text) + "; }";
}

}  // namespace

GtkWindowHost::GtkWindowHost() : state_(std::make_unique<State>()) {}

GtkWindowHost::~GtkWindowHost() {
  state_->removeTimers();
  {
    std::lock_guard lock(state_->postMutex);
    if (state_->postSource != 0) g_source_remove(state_->postSource);
    state_->postSource = 0;
  }
  state_->procedure = nullptr;
  if (state_->window) gtk_widget_destroy(state_->window);
  state_->dropCursors();
  if (state_->colourProvider) g_object_unref(state_->colourProvider);
}

int GtkWindowHost::runMessageLoop() {
  // A quit before the loop runs ends it at once; each quit ends one run of the loop.
  if (!state_->quitRequested) {
    state_->loopRunning = true;
    gtk_main();
    state_->loopRunning = false;
  }
  state_->quitRequested = false;
  return state_->exitCode;
}

bool GtkWindowHost::create(WindowProcedure& procedure, std::string_view title, int width,
                           int height) {
  // The toolkit starts once per process, whatever number of windows follow.
  static const bool toolkitReady = [] {
    // Numbers are read and written without the locale; GTK must not switch the process to it.
    gtk_disable_setlocale();
    if (!gtk_init_check(nullptr, nullptr)) return false;
    // F10 is a drafting key of the window, not the toolkit's menu-bar key.
    g_object_set(gtk_settings_get_default(), "gtk-menu-bar-accel", "", nullptr);
    return true;
  }();
  state_->toolkitReady = toolkitReady;
  if (!toolkitReady) return false;
  State* state = state_.get();
  state->procedure = &procedure;
  state->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  const std::string titleText(title);
  gtk_window_set_title(GTK_WINDOW(state->window), titleText.c_str());
  gtk_window_set_default_size(GTK_WINDOW(state->window), width, height);

  // The canvas fills the client area; the entry floats over it where the window code puts it.
  GtkWidget* overlay = gtk_overlay_new();
  state->canvas = gtk_drawing_area_new();
  gtk_widget_set_can_focus(state->canvas, TRUE);
  gtk_widget_set_hexpand(state->canvas, TRUE);
  gtk_widget_set_vexpand(state->canvas, TRUE);
  gtk_widget_add_events(state->canvas, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                           GDK_POINTER_MOTION_MASK | GDK_LEAVE_NOTIFY_MASK |
                                           GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
  state->entry = gtk_entry_new();
  applyCommandLineCss(state->entry);
  // Drops go to the window as a whole, not into the entry's text.
  gtk_drag_dest_unset(state->entry);
  gtk_container_add(GTK_CONTAINER(overlay), state->canvas);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), state->entry);
  gtk_container_add(GTK_CONTAINER(state->window), overlay);
  // Keys go to the canvas until the window code focuses the entry.
  gtk_widget_grab_focus(state->canvas);

  // The window code decides what a close does; passing it destroys the window.
  auto onDelete = +[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
    auto* host = static_cast<GtkWindowHost*>(data);
    WindowMessage message;
    message.id = kWmClose;
    if (!host->state_->deliver(message)) host->destroy();
    return TRUE;
  };
  g_signal_connect(state->window, "delete-event", G_CALLBACK(onDelete), this);
  connectWindowSignals(state, overlay);
  return true;
}

void GtkWindowHost::show() {
  if (!state_->window) return;
  gtk_widget_show_all(state_->window);
  gtk_window_present(GTK_WINDOW(state_->window));
}

void GtkWindowHost::destroy() {
  GtkWidget* window = state_->window;
  if (!window) return;
  WindowMessage message;
  message.id = kWmDestroy;
  state_->deliver(message);
  releaseMouse();
  // Timers belong to the window and die with it.
  state_->removeTimers();
  state_->window = state_->canvas = state_->entry = nullptr;
  state_->cursorShown.reset();
  state_->procedure = nullptr;
  gtk_widget_destroy(window);
}

void GtkWindowHost::setTitle(std::string_view title) {
  if (!state_->window) return;
  const std::string text(title);
  gtk_window_set_title(GTK_WINDOW(state_->window), text.c_str());
}

unsigned GtkWindowHost::dpi() const {
  if (!state_->window) return 96;
  return 96u * static_cast<unsigned>(gtk_widget_get_scale_factor(state_->window));
}

void GtkWindowHost::invalidate() {
  if (state_->canvas) gtk_widget_queue_draw(state_->canvas);
}

void GtkWindowHost::repaintNow() {
  if (!state_->canvas) return;
  GdkWindow* window = gtk_widget_get_window(state_->canvas);
  if (!window) return;  // not shown yet: there is nothing on screen to bring up to date
  // Deprecated because a frame clock normally paints, but it is the one way to paint while a
  // long operation keeps the UI thread from returning to the main loop.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_process_updates(window, TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void GtkWindowHost::captureMouse() {
  if (state_->capturingSeat || !state_->canvas) return;
  GdkWindow* window = gtk_widget_get_window(state_->canvas);
  if (!window) return;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  if (!seat) return;
  if (gdk_seat_grab(seat, window, GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE, nullptr, nullptr,
                    nullptr, nullptr) == GDK_GRAB_SUCCESS)
    state_->capturingSeat = seat;
}

void GtkWindowHost::releaseMouse() {
  if (!state_->capturingSeat) return;
  gdk_seat_ungrab(state_->capturingSeat);
  state_->capturingSeat = nullptr;
}

bool GtkWindowHost::hasMouseCapture() const {
  return state_->capturingSeat != nullptr;
}

void GtkWindowHost::setCursor(PointerShape shape) {
  state_->showCursor(shape);
}

void GtkWindowHost::setTimer(std::uint32_t id, std::uint32_t periodMs) {
  if (!state_->window) return;
  killTimer(id);
  state_->timers[id] = g_timeout_add_full(
      G_PRIORITY_DEFAULT, periodMs, deliverTimerTick, new TimerTick{state_.get(), id},
      [](gpointer data) { delete static_cast<TimerTick*>(data); });
}

void GtkWindowHost::killTimer(std::uint32_t id) {
  const auto it = state_->timers.find(id);
  if (it == state_->timers.end()) return;
  g_source_remove(it->second);
  state_->timers.erase(it);
}

void GtkWindowHost::post(std::uint32_t message) {
  std::lock_guard lock(state_->postMutex);
  state_->posted.push_back(message);
  // One idle source drains everything posted before it runs, in order.
  if (state_->postSource == 0)
    state_->postSource =
        g_idle_add_full(G_PRIORITY_DEFAULT, deliverPostedMessages, state_.get(), nullptr);
}

void GtkWindowHost::acceptDrops(bool accept) {
  if (!state_->window) return;
  if (!accept) {
    gtk_drag_dest_unset(state_->window);
    return;
  }
  static const GtkTargetEntry kUriList[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
  gtk_drag_dest_set(state_->window, GTK_DEST_DEFAULT_ALL, kUriList, 1, GDK_ACTION_COPY);
}

void GtkWindowHost::quit(int exitCode) {
  state_->exitCode = exitCode;
  state_->quitRequested = true;
  if (state_->loopRunning) gtk_main_quit();
}

void GtkWindowHost::focusCommandLine() {
  if (!state_->entry) return;
  gtk_widget_grab_focus(state_->entry);
  // Grabbing the focus selects the whole text; the caret goes to the end instead.
  gtk_editable_set_position(GTK_EDITABLE(state_->entry), -1);
}

void GtkWindowHost::focusCommandLineSelectingAll() {
  if (!state_->entry) return;
  gtk_widget_grab_focus(state_->entry);
  gtk_editable_select_region(GTK_EDITABLE(state_->entry), 0, -1);
}

bool GtkWindowHost::commandLineHasFocus() const {
  return state_->entry && gtk_widget_is_focus(state_->entry);
}

std::string GtkWindowHost::commandLineText() const {
  if (!state_->entry) return {};
  return gtk_entry_get_text(GTK_ENTRY(state_->entry));
}

void GtkWindowHost::setCommandLineText(std::string_view text) {
  if (!state_->entry) return;
  const std::string copy(text);
  gtk_entry_set_text(GTK_ENTRY(state_->entry), copy.c_str());
}

void GtkWindowHost::replaceCommandLineSelection(std::string_view text) {
  if (!state_->entry) return;
  GtkEditable* editable = GTK_EDITABLE(state_->entry);
  gtk_editable_delete_selection(editable);
  gint position = gtk_editable_get_position(editable);
  gtk_editable_insert_text(editable, text.data(), static_cast<gint>(text.size()), &position);
  gtk_editable_set_position(editable, position);
}

void GtkWindowHost::placeCommandLine(int x, int y, int width, int height) {
  GdkRectangle& place = state_->commandLinePlace;
  // The window code places the entry on every resize; asking for a new allocation only when the
  // place moved keeps a resize from starting another.
  if (place.x == x && place.y == y && place.width == width && place.height == height) return;
  place = {x, y, width, height};
  if (state_->entry) gtk_widget_queue_resize(state_->entry);
}

std::optional<PixelPoint> GtkWindowHost::pointerPosition() const {
  if (!state_->canvas) return std::nullopt;
  GdkWindow* window = gtk_widget_get_window(state_->canvas);
  if (!window) return std::nullopt;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return std::nullopt;
  GdkScreen* screen = nullptr;
  gint x = 0;
  gint y = 0;
  gdk_device_get_position(pointer, &screen, nullptr, nullptr);
  if (screen != gdk_window_get_screen(window)) return std::nullopt;
  gdk_window_get_device_position(window, pointer, &x, &y, nullptr);
  const int scale = std::max(gtk_widget_get_scale_factor(state_->canvas), 1);
  return PixelPoint{x * scale, y * scale};
}

std::optional<bool> GtkWindowHost::animationsEnabled() const {
  if (!state_->toolkitReady) return std::nullopt;
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return std::nullopt;
  gboolean enabled = TRUE;
  g_object_get(settings, "gtk-enable-animations", &enabled, nullptr);
  return enabled != FALSE;
}

void GtkWindowHost::setCommandLineColours(std::uint32_t text, std::uint32_t background,
                                          int letterSpacingPx) {
  if (!state_->entry) return;
  std::string css = commandLineColourCss(text, background, letterSpacingPx);
  if (css == state_->colourCss) return;
  if (!state_->colourProvider) {
    state_->colourProvider = gtk_css_provider_new();
    // Above the entry's own font rules, so that the theme's colours win.
    gtk_style_context_add_provider(gtk_widget_get_style_context(state_->entry),
                                   GTK_STYLE_PROVIDER(state_->colourProvider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  }
  gtk_css_provider_load_from_data(state_->colourProvider, css.c_str(), -1, nullptr);
  state_->colourCss = std::move(css);
}

// Under X11 and Wayland the window manager or compositor draws the title bar in the desktop's
// own colours; a program cannot pick them.
void GtkWindowHost::setTitleBarColours(std::uint32_t, std::uint32_t, std::uint32_t) {}

std::string GtkWindowHost::interfaceLanguage() const {
  const gchar* const* names = g_get_language_names();
  return names && names[0] ? std::string(names[0]) : std::string("C");
}
}  // namespace kv::platform::ui
