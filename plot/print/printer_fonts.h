// The fonts printed text is drawn with: the program's own font files, loaded once for the
// process as the window's text loads them, so no font installed on the machine ever prints.
#pragma once

#include <filesystem>

namespace kv::platform {
class PrivateFontCollection;
}

namespace kv {

// Loads the font files beside programFolder as the printer's fonts, replacing any loaded before.
// False, leaving the printer without fonts, when they do not hold the main display family.
bool loadPrinterFonts(const std::filesystem::path& programFolder);

// The printer's fonts, loaded from beside the executable on first use when loadPrinterFonts
// was not called; null when there are none. Valid until the next loadPrinterFonts.
const platform::PrivateFontCollection* printerFonts();

}  // namespace kv
