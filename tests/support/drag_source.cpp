// A small GTK program that drags files onto a point of the screen, for tests that check a
// window's drop handling as a person would use it: it shows a 64-pixel square in the
// bottom-right corner of the screen, presses on it through XTEST, drags past the drag threshold,
// moves to the target and releases once the window under the pointer has accepted the drag.
//
// Usage: drag_source <target-x> <target-y> <file>...
// The target is in screen pixels (on Xvfb without a window manager, a window at the screen's
// top-left corner has the same coordinates). Prints "dropped" and exits 0 when the target took
// the drop, prints "refused" and exits 1 when it did not, exits 2 after 20 seconds without an
// answer and 3 on bad arguments or without a display.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/extensions/XTest.h>

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kSquare = 64;
constexpr int kMarginFromCorner = 16;
// Far beyond GTK's default drag threshold of 8 pixels.
constexpr int kDragStartOffset = 24;
constexpr guint kNudgeIntervalMs = 50;
constexpr guint kGiveUpMs = 20000;

struct Drag {
  int targetX = 0;
  int targetY = 0;
  std::vector<std::string> uris;
  GtkWidget* window = nullptr;
  int pressX = 0;
  int pressY = 0;
  bool accepted = false;
  bool nudgeRight = false;
  int exitCode = 2;
};

Display* xDisplay() {
  return GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
}

void movePointer(int x, int y) {
  XTestFakeMotionEvent(xDisplay(), -1, x, y, CurrentTime);
  XFlush(xDisplay());
}

void setButton(bool pressed) {
  XTestFakeButtonEvent(xDisplay(), 1, pressed ? True : False, CurrentTime);
  XFlush(xDisplay());
}

void finish(Drag& drag, int exitCode, const char* word) {
  drag.exitCode = exitCode;
  std::printf("%s\n", word);
  std::fflush(stdout);
  gtk_main_quit();
}

// The target answers each position with a status; until it accepts, the pointer moves by one
// pixel now and then so that the source keeps asking.
gboolean nudgeAtTarget(gpointer data) {
  auto& drag = *static_cast<Drag*>(data);
  if (drag.accepted) return G_SOURCE_REMOVE;
  drag.nudgeRight = !drag.nudgeRight;
  movePointer(drag.targetX + (drag.nudgeRight ? 1 : 0), drag.targetY);
  return G_SOURCE_CONTINUE;
}

void onActionChanged(GdkDragContext*, GdkDragAction action, gpointer data) {
  auto& drag = *static_cast<Drag*>(data);
  if (drag.accepted || action == 0) return;
  drag.accepted = true;
  setButton(false);
}

void onDragBegin(GtkWidget*, GdkDragContext* context, gpointer data) {
  auto& drag = *static_cast<Drag*>(data);
  g_signal_connect(context, "action-changed", G_CALLBACK(onActionChanged), data);
  movePointer(drag.targetX, drag.targetY);
  g_timeout_add(kNudgeIntervalMs, nudgeAtTarget, data);
}

void onDragDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint, guint,
                   gpointer data) {
  auto& drag = *static_cast<Drag*>(data);
  std::vector<gchar*> list;
  for (std::string& uri : drag.uris)
    list.push_back(uri.data());
  list.push_back(nullptr);
  gtk_selection_data_set_uris(selection, list.data());
}

void onDragEnd(GtkWidget*, GdkDragContext* context, gpointer data) {
  const bool dropped = gdk_drag_drop_succeeded(context);
  finish(*static_cast<Drag*>(data), dropped ? 0 : 1, dropped ? "dropped" : "refused");
}

// GTK starts a drag from a motion with the button held, once it has seen the press.
gboolean onPressed(GtkWidget*, GdkEvent*, gpointer data) {
  auto& drag = *static_cast<Drag*>(data);
  movePointer(drag.pressX - kDragStartOffset, drag.pressY - kDragStartOffset);
  return FALSE;
}

gboolean onMapped(GtkWidget* window, GdkEvent*, gpointer data) {
  auto& drag = *static_cast<Drag*>(data);
  gint x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(window), &x, &y);
  drag.pressX = x + kSquare / 2;
  drag.pressY = y + kSquare / 2;
  movePointer(drag.pressX, drag.pressY);
  setButton(true);
  return FALSE;
}

gboolean giveUp(gpointer data) {
  setButton(false);
  finish(*static_cast<Drag*>(data), 2, "timed out");
  return G_SOURCE_REMOVE;
}

bool parseCoordinate(std::string_view text, int& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  Drag drag;
  if (argc < 4 || !parseCoordinate(argv[1], drag.targetX) ||
      !parseCoordinate(argv[2], drag.targetY)) {
    std::fprintf(stderr, "usage: drag_source <target-x> <target-y> <file>...\n");
    return 3;
  }
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "drag_source: cannot open the display\n");
    return 3;
  }
  for (int i = 3; i < argc; ++i) {
    gchar* absolute = g_canonicalize_filename(argv[i], nullptr);
    gchar* uri = g_filename_to_uri(absolute, nullptr, nullptr);
    g_free(absolute);
    if (uri == nullptr) {
      std::fprintf(stderr, "drag_source: not a file name: %s\n", argv[i]);
      return 3;
    }
    drag.uris.emplace_back(uri);
    g_free(uri);
  }

  Screen* screen = DefaultScreenOfDisplay(xDisplay());
  drag.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(drag.window), "kalvenor drag source");
  gtk_window_set_decorated(GTK_WINDOW(drag.window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(drag.window), kSquare, kSquare);
  gtk_window_move(GTK_WINDOW(drag.window), WidthOfScreen(screen) - kSquare - kMarginFromCorner,
                  HeightOfScreen(screen) - kSquare - kMarginFromCorner);
  static const GtkTargetEntry kUriList[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
  gtk_drag_source_set(drag.window, GDK_BUTTON1_MASK, kUriList, 1, GDK_ACTION_COPY);
  g_signal_connect(drag.window, "drag-begin", G_CALLBACK(onDragBegin), &drag);
  g_signal_connect(drag.window, "drag-data-get", G_CALLBACK(onDragDataGet), &drag);
  g_signal_connect(drag.window, "drag-end", G_CALLBACK(onDragEnd), &drag);
  g_signal_connect(drag.window, "map-event", G_CALLBACK(onMapped), &drag);
  g_signal_connect(drag.window, "button-press-event", G_CALLBACK(onPressed), &drag);
  gtk_widget_add_events(drag.window, GDK_STRUCTURE_MASK);
  g_timeout_add(kGiveUpMs, giveUp, &drag);
  gtk_widget_show_all(drag.window);
  gtk_main();
  return drag.exitCode;
}
