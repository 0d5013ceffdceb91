// The desktop program: one main window on the GTK main loop; exit code 0 after a normal close, 1
// when the window cannot be made.
#include "app/app_window.h"
#include "platform/ui/gtk/gtk_window_host.h"

int main() {
  kv::platform::ui::GtkWindowHost host;
  int exitCode = 1;
  {
    // The window object goes before the host that shows it.
    kv::ui::AppWindow window(host);
    if (!window.create()) return 1;
    exitCode = host.runMessageLoop();
  }
  return exitCode;
}
