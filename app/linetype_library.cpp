// LINETYPE and LINLOAD: a LIN file chosen in the open dialog loads into the linetype registry.
#include <string>

#include "app/app_window.h"
#include "platform/paths/executable_path.h"
#include "text/linetypes/lin_file.h"
#include "text/linetypes/lin_search_paths.h"

namespace kv::ui {
namespace {

constexpr char kLinMiddleDot[] = " \xC2\xB7 ";

std::filesystem::path runningProgramPath() {
  std::filesystem::path program;
  if (!platform::executablePath(&program)) return {};
  return program;
}

std::string linLoadedStatus(const LinLoadReport& report, const std::filesystem::path& chosen) {
  std::string status = "LIN loaded: " + std::to_string(report.loaded) + " type(s)" + kLinMiddleDot +
                       std::to_string(report.replaced) + " replaced" + kLinMiddleDot +
                       chosen.filename().string();
  if (report.complexSkipped != 0) {
    status += kLinMiddleDot + std::to_string(report.complexSkipped) +
              " complex shape/text element(s) skipped";
  }
  return status;
}

}  // namespace

void AppWindow::loadLinetypeLibrary() {
  platform::ui::FileDialogRequest request;
  request.title = "Open";
  request.filters = {{"AutoCAD Linetype Library (*.lin)", "*.lin"}, {"All Files", "*.*"}};
  request.defaultExtension = "lin";
  request.initialFolder = defaultLinDialogFolder(activeTabPath(), runningProgramPath()).string();
  const std::optional<platform::ui::FileChoice> choice = host.chooseFileToOpen(request);
  if (!choice) return;
  const std::filesystem::path chosen(choice->path);
  LinLoadReport report;
  std::string error;
  const bool loaded = loadLinFile(chosen, &report, &error, LinUnits::kAutomatic);
  statusText = loaded ? linLoadedStatus(report, chosen) : "LIN import error: " + error;
  // A load that failed late keeps what it registered; the drawing must show those dashes too.
  if (report.loaded != 0) renderer.invalidateScene();
  invalidate();
}

}  // namespace kv::ui
