// XATTACH in the window: the source is chosen in the open dialog, its placement typed on the
// command line (prefilled with the cursor, scale 1 and rotation 0), and the attach queued as
// background work.
#include <charconv>
#include <filesystem>
#include <string>
#include <utility>

#include "app/app_window.h"

namespace kv::ui {
namespace {

// C's "%f": six decimals, in the C locale whatever the user's.
std::string sixDecimals(double value) {
  char digits[400];
  const auto [end, failure] =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
  return failure == std::errc{} ? std::string(digits, end) : std::string("0.000000");
}

}  // namespace

void AppWindow::showXattachDialog() {
  if (cadImport.cadImportProgress.running()) {
    statusText = "Finish the current DWG import before XATTACH";
    invalidate();
    return;
  }
  const std::optional<platform::ui::FileChoice> choice = host.chooseFileToOpen(
      {"XATTACH", {{"External CAD drawings (*.dwg;*.dxf)", "*.dwg;*.dxf"}}, "", ""});
  if (!choice) return;
  xrefWork.pendingXattachPath = choice->path;
  host.setCommandLineText(sixDecimals(cursorDrawingPoint.x) + "," +
                          sixDecimals(cursorDrawingPoint.y) + " 1 0");
  statusText = "XATTACH: insertion X,Y, scale, rotation degrees. Press Enter to attach.";
  focusCommandLine();
  invalidate();
}

void AppWindow::submitXattachPlacement(std::string_view line) {
  XrefPlacementInput placement;
  std::string error;
  if (parseXrefPlacement(line, cursorDrawingPoint, placement, &error)) {
    const std::filesystem::path source = std::exchange(xrefWork.pendingXattachPath, {});
    queueXrefAttach(source, placement);
  } else {
    // The source stays chosen, so the placement can be typed again.
    statusText = "XATTACH: " + error;
  }
  host.setCommandLineText("");
  invalidate();
  focusCommandLine();
}

}  // namespace kv::ui
