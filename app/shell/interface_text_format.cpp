#include "app/shell/interface_text_format.h"

#include <string>

#include "text/fonts/program_font_files.h"

namespace kv::ui {
namespace {

constexpr char kFallbackFamily[] = "Sans";
// The interface texts are Korean and English; Korean shaping rules cover both.
constexpr char kInterfaceLanguage[] = "ko";

}  // namespace

std::unique_ptr<platform::UiTextFormat> makeInterfaceTextFormat(double size, int weight) {
  auto format = platform::UiTextFormat::create(nullptr, std::string(kMainDisplayFamily), size,
                                               weight, kInterfaceLanguage);
  if (!format)
    format =
        platform::UiTextFormat::create(nullptr, kFallbackFamily, size, weight, kInterfaceLanguage);
  return format;
}

}  // namespace kv::ui
