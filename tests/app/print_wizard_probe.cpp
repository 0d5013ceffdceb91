// The print wizard on a real display for the Xvfb test: an owner window, then the wizard in
// output mode over a drawing with three wall findings and a print window of 40000 by 27700
// units, the printers those of a scheduler of the probe's own (one queue, KalvenorPDF). On exit
// it prints the result, the setup and the printer as one line:
//   result=<n> paper=<n> orientation=<n> fixed=<0|1> denominator=<N> margin=<mm> unit=<n>
//   printer=<name>
// Usage: print_wizard_probe <KalvenorPDF.ppd>
#include <cstdio>
#include <string>

#include "app/print_wizard/print_flap_wizard.h"
#include "commands/runtime/number_text.h"
#include "document/document.h"
#include "platform/ui/gtk/gtk_window_host.h"
#include "tests/app/modal_owner_window.h"
#include "tests/app/print_wizard/wall_drawing.h"
#include "tests/plot/print/private_cupsd.h"

namespace {

using namespace kv;
namespace msg = platform::ui;

void runWizard(msg::GtkWindowHost& host) {
  Document document;
  test::addThinWalls(document);
  ui::PlotSetup setup;  // A3 landscape, auto fit 1:100, margin 10 mm, millimetres
  std::string printer;
  const Aabb2& window = test::kWallDrawingWindow;
  const std::uint8_t result =
      runPrintFlapWizard(host, setup, {window.maxX - window.minX, window.maxY - window.minY}, 0,
                         printer, &document, window, true, false);
  std::printf(
      "result=%d paper=%d orientation=%d fixed=%d denominator=%s margin=%s unit=%d "
      "printer=%s\n",
      result, setup.paper, setup.orientation, setup.scaleFixed ? 1 : 0,
      generalNumberText(setup.scaleDenominator(), 6).c_str(),
      generalNumberText(setup.marginMm, 6).c_str(), setup.drawingUnit, printer.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: print_wizard_probe <KalvenorPDF.ppd>\n");
    return 2;
  }
  test::PrivateCupsd cupsd;
  std::string reason;
  if (!cupsd.start(&reason) || !cupsd.addQueue("KalvenorPDF", argv[1], &reason)) {
    std::fprintf(stderr, "scheduler: %s\n", reason.c_str());
    return 3;
  }
  msg::GtkWindowHost host;
  test::ModalOwnerWindow owner(host, [&] { runWizard(host); });
  return owner.run("Print Wizard Owner", 1000, 760);
}
