// The text formats of the program's own windows and dialogs: the interface family from the
// machine's fonts, or "Sans" where that family is not installed.
#pragma once

#include <memory>

#include "platform/text/ui_text.h"

namespace kv::ui {

// Null only when neither family can be had.
std::unique_ptr<platform::UiTextFormat> makeInterfaceTextFormat(double size, int weight);

}  // namespace kv::ui
