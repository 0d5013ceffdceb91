// The GTK window host's state, shared by the host's operations and the signal handlers that turn
// GTK's events into window messages.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/ui/gtk/gtk_window_host.h"

namespace kv::platform::ui {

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

// A timer's GLib source carries its window and its id.
struct TimerTick {
  GtkWindowHost::State* state;
  std::uint32_t id;
};

// The GLib sources of setTimer() and post(): each delivers its messages to the window.
gboolean deliverTimerTick(gpointer data);
gboolean deliverPostedMessages(gpointer data);
// Connects the window's, the canvas's and the entry's events, and the overlay's placement of
// the entry, to the state's window procedure.
void connectWindowSignals(GtkWindowHost::State* state, GtkWidget* overlay);

}  // namespace kv::platform::ui
