// What printing keeps: the page setup, the print window placed on the drawing and its preview,
// the plot style file and CTB conversion, and the printer chosen last.
#pragma once

#include <string>

#include "app/ctb_conversion_script.h"
#include "core/geometry/vec2.h"
#include "plot/page_setup/plot_setup.h"
#include "plot/page_setup/print_window_pick.h"

namespace kv::ui {

struct PrintState {
  PlotSetup plotSetup;
  // Print settings besides the page setup.
  bool plotBoundaryPreview = false;
  std::string plotStyleFileName;
  CtbConversionSettings ctbConversion;
  PrintWindowPick printWindowPick;
  // The setup before the wizard's first step, restored by Esc during the placement.
  PlotSetup plotSetupBeforePlacement;
  bool printPreviewActive = false;
  Vec2 printPreviewCursor;
  std::string selectedPrinterName;  // UTF-8, kept between plots
};

}  // namespace kv::ui
