// The CLIPBOARD selection through GtkClipboard, stored with the clipboard manager at exit.
#include <gtk/gtk.h>

#include <limits>

#include "platform/ui/clipboard.h"

namespace kv::platform::ui {
namespace {

GtkClipboard* desktopClipboard() {
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr ? gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD)
                            : nullptr;
}

class GtkTextClipboard final : public TextClipboard {
 public:
  GtkTextClipboard() = default;
  GtkTextClipboard(const GtkTextClipboard&) = delete;
  GtkTextClipboard& operator=(const GtkTextClipboard&) = delete;

  // The selection dies with the program that owns it; the clipboard manager keeps a copy.
  ~GtkTextClipboard() override {
    if (!placedText_) return;
    if (GtkClipboard* clipboard = desktopClipboard()) gtk_clipboard_store(clipboard);
  }

  bool setText(std::string_view text) override {
    // GTK copies the text up to its first NUL byte and expects valid UTF-8.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<gint>::max()) ||
        !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
      return false;
    GtkClipboard* clipboard = desktopClipboard();
    if (clipboard == nullptr) return false;
    gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
    placedText_ = true;
    return true;
  }

 private:
  bool placedText_ = false;
};

}  // namespace

std::unique_ptr<TextClipboard> makeGtkTextClipboard() {
  return std::make_unique<GtkTextClipboard>();
}

}  // namespace kv::platform::ui
