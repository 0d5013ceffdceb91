// The print wizard ("Kalvenor Print"): a modal painted window over the main window through which
// PLOT asks for the page setup and then for the output.
#pragma once

#include <cstdint>
#include <string>

#include "core/geometry/aabb2.h"
#include "core/geometry/vec2.h"
#include "plot/page_setup/plot_setup.h"

namespace kv {

class Document;

namespace platform::ui {
class WindowHost;
}

// The window's title and X class.
inline constexpr const char* kPrintFlapTitle = "Kalvenor Print";
inline constexpr const char* kPrintFlapWindowClass = "KalvenorNativePrintFlapWindow";

// Runs the wizard over the owner until it closes: kPrintFlapCancelled, kPrintFlapPlaced (placement
// mode), kPrintFlapSavePdf or kPrintFlapPrint. On any other result than cancelled the setup takes
// the edited values and the printer (UTF-8) the selected queue's name, when there is a queue;
// cancelled, or a window that cannot be shown, changes nothing.
std::uint8_t runPrintFlapWizard(platform::ui::WindowHost& owner, ui::PlotSetup& setup,
                                Vec2 windowSize, std::uint8_t theme, std::string& printer,
                                const Document* document, const Aabb2& printWindow,
                                bool hasPrintWindow, bool placementMode);

}  // namespace kv
