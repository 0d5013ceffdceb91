/*
 * Both functions lock one process-wide font state, created on first use and shared by later calls.
 */
#include "plot/print/printer_fonts.h"

#include <mutex>

#include "platform/paths/executable_path.h"
#include "text/fonts/font_runtime.h"

namespace kv {
namespace {

struct PrinterFontState {
  std::mutex mutex;
  ui::FontRuntime runtime;
  bool loaded = false;
};

PrinterFontState& printerFontState() {
  static PrinterFontState state;
  return state;
}

}  // namespace

bool loadPrinterFonts(const std::filesystem::path& programFolder) {
  PrinterFontState& state = printerFontState();
  const std::lock_guard lock(state.mutex);
  // Set before the result is known: after a failed load, printerFonts does not try the
  // executable's folder and returns whatever collection the runtime then has.
  state.loaded = true;
  return state.runtime.initialize(programFolder);
}

const platform::PrivateFontCollection* printerFonts() {
  PrinterFontState& state = printerFontState();
  const std::lock_guard lock(state.mutex);
  if (!state.loaded) {
    state.loaded = true;
    state.runtime.initialize(executableDirectory());
  }
  return state.runtime.collection();
}

}  // namespace kv
