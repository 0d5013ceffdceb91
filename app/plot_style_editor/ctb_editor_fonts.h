// The three faces the plot-style editor paints its text in, shared by the dialog that makes them
// and the painter that uses them.
#pragma once

#include <memory>

#include "app/plot_style_editor/ctb_editor_dialog.h"
#include "platform/text/ui_text.h"

namespace kv {

struct CtbEditorDialog::Fonts {
  std::unique_ptr<platform::UiTextFormat> normal;
  std::unique_ptr<platform::UiTextFormat> semibold;
  std::unique_ptr<platform::UiTextFormat> title;
};

}  // namespace kv
