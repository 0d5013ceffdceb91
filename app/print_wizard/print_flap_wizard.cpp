// Running the print wizard: its state from the caller's setup and the printer queues, the window
// of one canvas at the owner's scale, and the setup and printer written back on confirmation.
#include "app/print_wizard/print_flap_wizard.h"

#include <algorithm>

#include "app/print_wizard/print_flap_panel.h"
#include "platform/ui/form_window.h"
#include "platform/ui/window_host.h"
#include "plot/print/print_job.h"

namespace kv {
namespace {

// The window stays this many pixels inside its monitor's work area on each axis.
constexpr int kPrintFlapWorkAreaInset = 24;
constexpr unsigned kDefaultDpi = 96;

platform::ui::FormWindowSpec printFlapSpec() {
  platform::ui::FormWindowSpec spec;
  spec.title = kPrintFlapTitle;
  spec.windowClass = kPrintFlapWindowClass;
  spec.width = static_cast<int>(kPrintFlapLayoutWidth);
  spec.height = static_cast<int>(kPrintFlapLayoutHeight);
  spec.controls = {{kPrintFlapCanvasId, platform::ui::FormControlKind::kCanvas, "", 0, 0,
                    spec.width, spec.height}};
  // Device-independent pixels at the owner's scale, whatever the work area.
  spec.scaleFor = [](unsigned dpi, int, int) { return dpi / static_cast<double>(kDefaultDpi); };
  spec.workAreaInset = kPrintFlapWorkAreaInset;
  return spec;
}

}  // namespace

std::uint8_t runPrintFlapWizard(platform::ui::WindowHost& owner, ui::PlotSetup& setup,
                                Vec2 windowSize, std::uint8_t theme, std::string& printer,
                                const Document* document, const Aabb2& printWindow,
                                bool hasPrintWindow, bool placementMode) {
  PrintFlapPanel panel;
  panel.dpi = owner.dpi() == 0 ? kDefaultDpi : owner.dpi();
  panel.setup = setup;
  panel.windowSize = windowSize;
  panel.theme = theme;
  panel.document = document;
  panel.printWindow = printWindow;
  panel.hasPrintWindow = hasPrintWindow;
  panel.placementMode = placementMode;
  panel.printers = listPrinters();
  // The box the user picks next then has the printable size at the scale in use.
  if (placementMode) panel.setup.setScaleDenominator(panel.setup.scaleDenominator());
  const auto named = std::find(panel.printers.begin(), panel.printers.end(), printer);
  panel.selectedPrinter =
      named == panel.printers.end() ? 0 : static_cast<std::size_t>(named - panel.printers.begin());

  if (!owner.runFormWindow(printFlapSpec(), panel)) return kPrintFlapCancelled;
  if (panel.result == kPrintFlapCancelled) return kPrintFlapCancelled;
  setup = panel.setup;
  if (!panel.printers.empty()) printer = panel.printers[panel.selectedPrinter];
  return panel.result;
}

}  // namespace kv
