// The GTK window host's signal handlers: paint, size, keys, focus, drops, the pointer and the
// wheel, each turned into the window message the window code expects.
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gfx/canvas.h"
#include "platform/ui/gtk/gtk_window_state.h"
#include "platform/ui/virtual_keys.h"

namespace kv::platform::ui {

using State = GtkWindowHost::State;

gboolean deliverTimerTick(gpointer data) {
  const auto* tick = static_cast<const TimerTick*>(data);
  WindowMessage message;
  message.id = kWmTimer;
  message.wParam = tick->id;
  tick->state->deliver(message);
  return G_SOURCE_CONTINUE;
}

gboolean deliverPostedMessages(gpointer data) {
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

namespace {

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

}  // namespace

void connectWindowSignals(State* state, GtkWidget* overlay) {
  g_signal_connect(overlay, "get-child-position", G_CALLBACK(onPlaceCommandLine), state);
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
}

}  // namespace kv::platform::ui
