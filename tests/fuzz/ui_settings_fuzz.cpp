// libFuzzer target for the preferences file reader. Whatever the text, every value stays in its
// range and the file written from them reads back to the same file.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/shell/ui_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kv::ui::kMaxUiSettingsFileBytes) return 0;
  kv::ui::UiSettings settings;
  kv::ui::applyUiSettingsText(std::string_view(reinterpret_cast<const char*>(data), size),
                              settings);
  const auto within = [](double value, double low, double high) {
    return std::isfinite(value) && value >= low && value <= high;
  };
  if (!within(settings.buttonScale, kv::ui::kMinButtonScale, kv::ui::kMaxButtonScale) ||
      !within(settings.uiSpacing, kv::ui::kMinSpacing, kv::ui::kMaxSpacing) ||
      !within(settings.textTracking, kv::ui::kMinTextTracking, kv::ui::kMaxTextTracking) ||
      !within(settings.plot.storedDenominator, 0.01, 1e9) ||
      !within(settings.plot.marginMm, 0.0, 100.0) || static_cast<unsigned>(settings.theme) > 3 ||
      settings.rulerUnit < 0 || settings.rulerUnit > 4 || settings.plot.paper > 4 ||
      settings.plot.drawingUnit > 4)
    std::abort();
  const std::string written = kv::ui::formatUiSettings(settings);
  kv::ui::UiSettings again;
  kv::ui::applyUiSettingsText(written, again);
  if (kv::ui::formatUiSettings(again) != written) std::abort();
  return 0;
}
