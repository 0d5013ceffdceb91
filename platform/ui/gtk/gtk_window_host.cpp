#include "platform/ui/gtk/gtk_window_host.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/gfx/canvas.h"
#include "platform/ui/gtk/gtk_dialogs.h"
#include "platform/ui/gtk/gtk_form_window.h"
#include "platform/ui/virtual_keys.h"

namespace kv::platform::ui {
namespace {

// The entry's look: the interface font at 13 px and no height of its own, so that it fills
// exactly the field the window code places it in.
constexpr char kCommandLineCss[] =
    "entry { font-family: \"NanumGothic\"; font-size: 13px; min-height: 0;"
    " padding-top: 0; padding-bottom: 0; }";

class CairoPaintContext final : public PaintContext {
 public:
  // scale: screen pixels per unit of the widget's drawing context.
  CairoPaintContext(cairo_t* cairo, int scale) : cairo_(cairo), scale_(std::max(scale, 1)) {}
  void clear(std::uint32_t rgb) override {
    cairo_set_source_rgb(cairo_, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                         (rgb & 0xFF) / 255.0);
    cairo_paint(cairo_);
  }
  void drawImage(ImageCanvas& image) override {
    cairo_save(cairo_);
    cairo_scale(cairo_, 1.0 / scale_, 1.0 / scale_);
    cairo_set_source_surface(cairo_, image.cairoSurface(), 0.0, 0.0);
    cairo_set_operator(cairo_, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cairo_);
    cairo_restore(cairo_);
  }

 private:
  cairo_t* cairo_;
  int scale_;
};

// The key code of a press; a number-row key keeps its digit on layouts where the digit needs
// Shift, so Alt+digit works there too.
std::uint32_t keyCodeOf(const GdkEventKey* event) {
  const std::uint32_t code = virtualKeyFromKeyval(event->keyval);
  if (code != 0 || !event->window) return code;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
  GdkKeymapKey* keys = nullptr;
  guint* keyvals = nullptr;
  gint count = 0;
  if (!gdk_keymap_get_entries_for_keycode(keymap, event->hardware_keycode, &keys, &keyvals, &count))
    return 0;
  std::vector<std::uint32_t> levels;
  for (gint i = 0; i < count; ++i)
    if (keys[i].group == event->group) levels.push_back(keyvals[i]);
  g_free(keys);
  g_free(keyvals);
  return digitKeyOfLevels(levels);
}

// The character a key press types, as the system's key translation gives it: control letters
// become 1..26; 0 when the key types nothing or Alt is held.
std::uint32_t characterOf(const GdkEventKey* event) {
  if (keyModifiersFromState(event->state) & kModifierAlt) return 0;
  const std::uint32_t code = gdk_keyval_to_unicode(event->keyval);
  if ((event->state & GDK_CONTROL_MASK) &&
      ((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z')))
    return code & 0x1F;
  return code;
}

bool isTakenOverKey(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
    case GDK_KEY_KP_Tab:
    case GDK_KEY_F10:
    case GDK_KEY_Up:
    case GDK_KEY_Down:
    case GDK_KEY_KP_Up:
    case GDK_KEY_KP_Down:
      return true;
    default:
      return false;
  }
}

}  // namespace

struct GtkWindowHost::State {
  GtkWidget* window = nullptr;
  GtkWidget* canvas = nullptr;
  GtkWidget* entry = nullptr;
  WindowProcedure* procedure = nullptr;
  bool toolkitReady = false;
  bool loopRunning = false;
  bool quitRequested = false;
  int exitCode = 0;
  std::map<std::uint32_t, guint> timers;         // timer id -> GLib source id
  std::set<guint16> pressedKeys;                 // hardware key codes held down
  bool composing = false;                        // the entry's input method shows a preedit
  GdkSeat* capturingSeat = nullptr;              // while the canvas holds the pointer grab
  GdkRectangle commandLinePlace{0, 0, 100, 24};  // in pixels of the client area
  // Smooth scrolling not yet handed on, in wheel units (kWheelNotch per notch).
  double wheelRemainder = 0.0;
  // Cursors made on first use, by PointerShape; the shape shown now.
  std::array<GdkCursor*, 5> cursors{};
  std::optional<PointerShape> cursorShown;
  // The entry's theme colours; the style is replaced only when they change.
  GtkCssProvider* colourProvider = nullptr;
  std::string colourCss;

  std::mutex postMutex;
  std::deque<std::uint32_t> posted;
  guint postSource = 0;

  std::optional<std::int64_t> deliver(const WindowMessage& message) {
    if (!procedure) return std::nullopt;
    return procedure->handleMessage(message);
  }
  std::optional<std::int64_t> deliverToCommandLine(const WindowMessage& message) {
    if (!procedure) return std::nullopt;
    return procedure->handleCommandLineMessage(message);
  }
  void removeTimers() {
    for (const auto& [id, source] : timers)
      g_source_remove(source);
    timers.clear();
  }
  void showCursor(PointerShape shape) {
    GdkWindow* window = canvas ? gtk_widget_get_window(canvas) : nullptr;
    if (!window || cursorShown == shape) return;
    static constexpr std::array<const char*, 5> kNames{"default", "crosshair", "move", "ew-resize",
                                                       "ns-resize"};
    const auto index = static_cast<std::size_t>(shape);
    if (!cursors[index])
      cursors[index] = gdk_cursor_new_from_name(gdk_window_get_display(window), kNames[index]);
    // A theme without the shape keeps the cursor it has.
    if (!cursors[index]) return;
    gdk_window_set_cursor(window, cursors[index]);
    cursorShown = shape;
  }
  void dropCursors() {
    for (GdkCursor*& cursor : cursors) {
      if (cursor) g_object_unref(cursor);
      cursor = nullptr;
    }
    cursorShown.reset();
  }
};

namespace {

using State = GtkWindowHost::State;

struct TimerTick {
  State* state;
  std::uint32_t id;
};

gboolean onTimer(gpointer data) {
  const auto* tick = static_cast<const TimerTick*>(data);
  WindowMessage message;
  message.id = kWmTimer;
  message.wParam = tick->id;
  tick->state->deliver(message);
  return G_SOURCE_CONTINUE;
}

gboolean onPosted(gpointer data) {
  auto* state = static_cast<State*>(data);
  std::deque<std::uint32_t> batch;
  {
    std::lock_guard lock(state->postMutex);
    batch.swap(state->posted);
    state->postSource = 0;
  }
  for (std::uint32_t id : batch) {
    WindowMessage message;
    message.id = id;
    state->deliver(message);
  }
  return G_SOURCE_REMOVE;
}

gboolean onDraw(GtkWidget* widget, cairo_t* cairo, gpointer data) {
  CairoPaintContext paint(cairo, gtk_widget_get_scale_factor(widget));
  WindowMessage message;
  message.id = kWmPaint;
  message.paint = &paint;
  static_cast<State*>(data)->deliver(message);
  return TRUE;
}

void onSizeAllocate(GtkWidget* widget, GdkRectangle* allocation, gpointer data) {
  const int scale = gtk_widget_get_scale_factor(widget);
  WindowMessage message;
  message.id = kWmSize;
  message.lParam = packSize(static_cast<std::uint32_t>(allocation->width * scale),
                            static_cast<std::uint32_t>(allocation->height * scale));
  static_cast<State*>(data)->deliver(message);
}

void onScaleFactor(GObject* object, GParamSpec*, gpointer data) {
  const auto dpi = static_cast<std::uint64_t>(96 * gtk_widget_get_scale_factor(GTK_WIDGET(object)));
  WindowMessage message;
  message.id = kWmDpiChanged;
  message.wParam = dpi << 16 | dpi;
  static_cast<State*>(data)->deliver(message);
}

void onEntryChanged(GtkEditable*, gpointer data) {
  WindowMessage message;
  message.id = kWmCommand;
  message.wParam = std::uint64_t{kEnChange} << 16 | static_cast<std::uint64_t>(kCommandLineId);
  message.lParam = kCommandLineId;
  static_cast<State*>(data)->deliver(message);
}

// Every key reaches the window before GTK's own handling, so Tab, F10 and the arrows never move
// the focus behind the window code's back; keys in the entry that its procedure passes are left
// to the entry.
gboolean onKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* state = static_cast<State*>(data);
  const bool repeat = !state->pressedKeys.insert(event->hardware_keycode).second;
  const bool inEntry = state->entry && gtk_widget_is_focus(state->entry);
  WindowMessage key;
  key.modifiers = keyModifiersFromState(event->state);
  key.id =
      (key.modifiers & kModifierAlt) || event->keyval == GDK_KEY_F10 ? kWmSysKeyDown : kWmKeyDown;
  key.wParam = keyCodeOf(event);
  key.lParam = repeat ? kKeyRepeatBit : 0;
  const std::uint32_t character = characterOf(event);
  WindowMessage typed;
  typed.id = kWmChar;
  typed.wParam = character;
  typed.modifiers = key.modifiers;
  if (!inEntry) {
    if (key.wParam != 0) state->deliver(key);
    if (character != 0 && key.id == kWmKeyDown) state->deliver(typed);
    return TRUE;
  }
  // As with a translated key press, the character follows the key even when the key was
  // claimed, so a procedure that acted on the key can drop its character. Ctrl chords type
  // nothing here: their keys (the clipboard among them) are the entry's own.
  const bool keyClaimed = key.wParam != 0 && state->deliverToCommandLine(key).has_value();
  const bool chord = (event->state & GDK_CONTROL_MASK) != 0;
  const bool characterClaimed = character != 0 && key.id == kWmKeyDown && !chord &&
                                state->deliverToCommandLine(typed).has_value();
  if (keyClaimed || characterClaimed) return TRUE;
  return isTakenOverKey(event->keyval) ? TRUE : FALSE;
}

// The preedit of the entry's input method: a non-empty one opens a composition, an empty one
// ends it.
void onPreeditChanged(GtkEntry*, gchar* preedit, gpointer data) {
  auto* state = static_cast<State*>(data);
  const bool composing = preedit && preedit[0] != '\0';
  if (composing == state->composing) return;
  state->composing = composing;
  WindowMessage message;
  message.id = composing ? kWmImeStartComposition : kWmImeEndComposition;
  state->deliverToCommandLine(message);
}

gboolean onEntryFocusOut(GtkWidget*, GdkEvent*, gpointer data) {
  auto* state = static_cast<State*>(data);
  state->composing = false;
  WindowMessage message;
  message.id = kWmKillFocus;
  state->deliverToCommandLine(message);
  return FALSE;
}

gboolean onKeyRelease(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* state = static_cast<State*>(data);
  state->pressedKeys.erase(event->hardware_keycode);
  WindowMessage key;
  key.id = kWmKeyUp;
  key.wParam = keyCodeOf(event);
  key.modifiers = keyModifiersFromState(event->state);
  if (key.wParam == 0) return FALSE;
  if (state->entry && gtk_widget_is_focus(state->entry))
    return state->deliverToCommandLine(key) ? TRUE : FALSE;
  state->deliver(key);
  return TRUE;
}

gboolean onFocusOut(GtkWidget*, GdkEvent*, gpointer data) {
  auto* state = static_cast<State*>(data);
  // Keys released while another window had the focus never report their release.
  state->pressedKeys.clear();
  WindowMessage message;
  message.id = kWmActivateApp;
  message.wParam = 0;
  state->deliver(message);
  return FALSE;
}

gboolean onFocusIn(GtkWidget*, GdkEvent*, gpointer data) {
  WindowMessage message;
  message.id = kWmActivateApp;
  message.wParam = 1;
  static_cast<State*>(data)->deliver(message);
  return FALSE;
}

void onDragDataReceived(GtkWidget*, GdkDragContext* context, gint, gint,
                        GtkSelectionData* selection, guint, guint time, gpointer data) {
  const gint length = gtk_selection_data_get_length(selection);
  const guchar* bytes = gtk_selection_data_get_data(selection);
  const bool usable = length > 0 && bytes;
  if (usable) {
    const std::string uriList(reinterpret_cast<const char*>(bytes),
                              static_cast<std::size_t>(length));
    WindowMessage message;
    message.id = kWmDropFiles;
    message.droppedUriList = &uriList;
    static_cast<State*>(data)->deliver(message);
  }
  gtk_drag_finish(context, usable, FALSE, time);
}

// The system ends a grab of its own accord (another grab, the window hidden or unmapped),
// whether the window asked for it or a button press made it.
gboolean onGrabBroken(GtkWidget*, GdkEvent*, gpointer data) {
  auto* state = static_cast<State*>(data);
  state->capturingSeat = nullptr;
  WindowMessage message;
  message.id = kWmCaptureChanged;
  state->deliver(message);
  return FALSE;
}

// A canvas point in client pixels: GTK gives it in units of the widget's scale.
std::int64_t clientPoint(GtkWidget* widget, double x, double y) {
  const double scale = gtk_widget_get_scale_factor(widget);
  const auto pixel = [scale](double value) {
    return static_cast<std::int32_t>(std::clamp(std::lround(value * scale), -32768L, 32767L));
  };
  return packPoint(pixel(x), pixel(y));
}

// The first press of a button gives its button-down message, a double press also the
// double-click message of the left and middle buttons; other buttons are not the window's.
std::uint32_t buttonMessage(const GdkEventButton* event) {
  const bool press = event->type == GDK_BUTTON_PRESS;
  const bool doublePress = event->type == GDK_2BUTTON_PRESS;
  const bool release = event->type == GDK_BUTTON_RELEASE;
  switch (event->button) {
    case GDK_BUTTON_PRIMARY:
      return press ? kWmLButtonDown : doublePress ? kWmLButtonDblClk : release ? kWmLButtonUp : 0;
    case GDK_BUTTON_MIDDLE:
      return press ? kWmMButtonDown : doublePress ? kWmMButtonDblClk : release ? kWmMButtonUp : 0;
    case GDK_BUTTON_SECONDARY:
      return press ? kWmRButtonDown : release ? kWmRButtonUp : 0;
    default:
      return 0;
  }
}

gboolean onButton(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  WindowMessage message;
  message.id = buttonMessage(event);
  if (message.id == 0) return FALSE;
  message.lParam = clientPoint(widget, event->x, event->y);
  message.modifiers = keyModifiersFromState(event->state) & (kModifierShift | kModifierControl);
  static_cast<State*>(data)->deliver(message);
  return TRUE;
}

gboolean onMotion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
  auto* state = static_cast<State*>(data);
  WindowMessage cursor;
  cursor.id = kWmSetCursor;
  cursor.lParam = kHitClient;
  if (!state->deliver(cursor)) state->showCursor(PointerShape::kCross);
  // The procedure may have destroyed the window meanwhile.
  if (!state->canvas) return TRUE;
  WindowMessage move;
  move.id = kWmMouseMove;
  move.lParam = clientPoint(widget, event->x, event->y);
  move.modifiers = keyModifiersFromState(event->state) & (kModifierShift | kModifierControl);
  state->deliver(move);
  return TRUE;
}

// The pointer went off the client area: out of the window, onto the command line over it, or
// away under a grab that another window took.
gboolean onLeave(GtkWidget*, GdkEventCrossing* event, gpointer data) {
  if (event->detail == GDK_NOTIFY_INFERIOR) return FALSE;
  WindowMessage message;
  message.id = kWmMouseLeave;
  static_cast<State*>(data)->deliver(message);
  return FALSE;
}

// Notches give kWheelNotch each, up positive; smooth scrolling (touchpads, free-spinning
// wheels) is summed and handed on in whole wheel units, the rest kept for the next event.
gboolean onScroll(GtkWidget* widget, GdkEventScroll* event, gpointer data) {
  auto* state = static_cast<State*>(data);
  std::int32_t delta = 0;
  if (event->direction == GDK_SCROLL_UP) {
    delta = kWheelNotch;
  } else if (event->direction == GDK_SCROLL_DOWN) {
    delta = -kWheelNotch;
  } else if (event->direction == GDK_SCROLL_SMOOTH && std::isfinite(event->delta_y)) {
    constexpr double kLimit = 32767.0;
    state->wheelRemainder =
        std::clamp(state->wheelRemainder - event->delta_y * kWheelNotch, -kLimit, kLimit);
    delta = static_cast<std::int32_t>(std::trunc(state->wheelRemainder));
    state->wheelRemainder -= delta;
  }
  if (delta == 0) return TRUE;
  WindowMessage message;
  message.id = kWmMouseWheel;
  message.wParam = packWheelDelta(delta);
  message.lParam = clientPoint(widget, event->x, event->y);
  message.modifiers = keyModifiersFromState(event->state) & (kModifierShift | kModifierControl);
  state->deliver(message);
  return TRUE;
}

// The overlay asks where the entry goes on every allocation; the place is kept in pixels and
// the widgets count in units of the scale factor.
gboolean onPlaceCommandLine(GtkOverlay*, GtkWidget* child, GdkRectangle* allocation,
                            gpointer data) {
  const auto* state = static_cast<const State*>(data);
  if (child != state->entry) return FALSE;
  const int scale = std::max(gtk_widget_get_scale_factor(child), 1);
  const GdkRectangle& place = state->commandLinePlace;
  allocation->x = place.x / scale;
  allocation->y = place.y / scale;
  allocation->width = std::max(place.width / scale, 1);
  allocation->height = std::max(place.height / scale, 1);
  return TRUE;
}

void onCanvasRealize(GtkWidget*, gpointer data) {
  static_cast<State*>(data)->showCursor(PointerShape::kCross);
}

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
  g_signal_connect(overlay, "get-child-position", G_CALLBACK(onPlaceCommandLine), state);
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
  g_signal_connect(state->window, "size-allocate", G_CALLBACK(onSizeAllocate), state);
  g_signal_connect(state->window, "notify::scale-factor", G_CALLBACK(onScaleFactor), state);
  g_signal_connect(state->window, "key-press-event", G_CALLBACK(onKeyPress), state);
  g_signal_connect(state->window, "key-release-event", G_CALLBACK(onKeyRelease), state);
  g_signal_connect(state->window, "focus-out-event", G_CALLBACK(onFocusOut), state);
  g_signal_connect(state->window, "focus-in-event", G_CALLBACK(onFocusIn), state);
  g_signal_connect(state->window, "drag-data-received", G_CALLBACK(onDragDataReceived), state);
  g_signal_connect(state->canvas, "draw", G_CALLBACK(onDraw), state);
  g_signal_connect(state->canvas, "realize", G_CALLBACK(onCanvasRealize), state);
  g_signal_connect(state->canvas, "grab-broken-event", G_CALLBACK(onGrabBroken), state);
  g_signal_connect(state->canvas, "button-press-event", G_CALLBACK(onButton), state);
  g_signal_connect(state->canvas, "button-release-event", G_CALLBACK(onButton), state);
  g_signal_connect(state->canvas, "motion-notify-event", G_CALLBACK(onMotion), state);
  g_signal_connect(state->canvas, "leave-notify-event", G_CALLBACK(onLeave), state);
  g_signal_connect(state->canvas, "scroll-event", G_CALLBACK(onScroll), state);
  g_signal_connect(state->entry, "changed", G_CALLBACK(onEntryChanged), state);
  g_signal_connect(state->entry, "preedit-changed", G_CALLBACK(onPreeditChanged), state);
  g_signal_connect(state->entry, "focus-out-event", G_CALLBACK(onEntryFocusOut), state);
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
  state_->timers[id] =
      g_timeout_add_full(G_PRIORITY_DEFAULT, periodMs, onTimer, new TimerTick{state_.get(), id},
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
    state_->postSource = g_idle_add_full(G_PRIORITY_DEFAULT, onPosted, state_.get(), nullptr);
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

bool GtkWindowHost::askOkCancel(std::string_view text, std::string_view caption) {
  if (!state_->toolkitReady) return false;
  const std::string body(text);
  GtkWidget* dialog = gtk_message_dialog_new(state_->window ? GTK_WINDOW(state_->window) : nullptr,
                                             GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                             GTK_BUTTONS_OK_CANCEL, "%s", body.c_str());
  const std::string title(caption);
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  // OK is the default button, so Return confirms as it does in the system's own OK/Cancel box.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK));
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return response == GTK_RESPONSE_OK;
}

bool GtkWindowHost::runFormWindow(const FormWindowSpec& spec, FormHandler& handler) {
  if (!state_->toolkitReady) return false;
  return runGtkFormWindow(state_->window ? GTK_WINDOW(state_->window) : nullptr, dpi(), spec,
                          handler);
}

void GtkWindowHost::showMessageBox(std::string_view text, std::string_view caption,
                                   MessageBoxIcon icon) {
  if (!state_->toolkitReady) {
    std::string line(caption);
    line += ": ";
    line += text;
    line += '\n';
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    return;
  }
  const GtkMessageType type = icon == MessageBoxIcon::kError     ? GTK_MESSAGE_ERROR
                              : icon == MessageBoxIcon::kWarning ? GTK_MESSAGE_WARNING
                                                                 : GTK_MESSAGE_INFO;
  const std::string body(text);
  GtkWidget* dialog =
      gtk_message_dialog_new(state_->window ? GTK_WINDOW(state_->window) : nullptr,
                             GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s", body.c_str());
  const std::string title(caption);
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

MessageBoxAnswer GtkWindowHost::askYesNoCancel(std::string_view text, std::string_view caption) {
  if (!state_->toolkitReady) return MessageBoxAnswer::kCancel;
  const std::string body(text);
  GtkWidget* dialog = gtk_message_dialog_new(state_->window ? GTK_WINDOW(state_->window) : nullptr,
                                             GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                             GTK_BUTTONS_NONE, "%s", body.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Yes", GTK_RESPONSE_YES, "_No", GTK_RESPONSE_NO,
                         "_Cancel", GTK_RESPONSE_CANCEL, nullptr);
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
  if (!state_->toolkitReady) return kCommandLinkUnavailable;
  return runCommandLinkDialog(state_->window ? GTK_WINDOW(state_->window) : nullptr, dialog);
}

RadioChoiceAnswer GtkWindowHost::showRadioChoiceDialog(const RadioChoiceDialog& dialog) {
  if (!state_->toolkitReady) return {kCommandLinkUnavailable, dialog.selectedId};
  return runRadioChoiceDialog(state_->window ? GTK_WINDOW(state_->window) : nullptr, dialog);
}

}  // namespace kv::platform::ui
