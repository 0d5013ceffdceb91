// The desktop program: one main window on the GTK main loop; exit code 0 after a normal close, 1
// when the window cannot be made. One ".dwg" or ".dxf" argument is imported into a tab.
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_window.h"
#include "platform/ui/gtk/gtk_window_host.h"

int main(int argc, char** argv) {
  kv::platform::ui::GtkWindowHost host;
  int exitCode = 1;
  {
    // The window object goes before the host that shows it.
    kv::ui::AppWindow window(host);
    if (!window.create()) return 1;
    window.importStartupArguments(std::vector<std::string>(argv + 1, argv + argc));
    exitCode = host.runMessageLoop();
    // A compare worker still inside an importer would outlive the globals it uses: after a
    // bounded wait the program leaves without running destructors, its locks released first.
    if (!window.finishMviewWorker()) {
      window.releaseDrawingLocks();
      std::quick_exit(exitCode);
    }
  }
  return exitCode;
}
