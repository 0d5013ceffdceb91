// EXPORTDWG: the active drawing written as a DWG file, with the snaps left off either way.
#include <string>

#include "app/app_window.h"
#include "dwg/materialize/dwg_export.h"

namespace kv::ui {

void AppWindow::exportDwgDialog() {
  const std::optional<platform::ui::FileChoice> choice =
      host.chooseFileToSave({"Export DWG",
                             {{"AutoCAD Drawing (*.dwg)", "*.dwg"}, {"All Files", "*.*"}},
                             "drawing.dwg",
                             "dwg"});
  if (!choice) return;
  exportDwgTo(choice->path);
}

void AppWindow::exportDwgTo(const std::filesystem::path& target) {
  document.drafting.turnSnapsOff();
  dropCursorResolution();
  std::string error;
  if (exportDwg(document, target, &error))
    statusText = "DWG exported · SNAP/GSNAP/OSNAP OFF";
  else
    statusText = "DWG error: " + error + " · SNAP/GSNAP/OSNAP OFF";
  invalidate();
}

}  // namespace kv::ui
