// The side panel painted alone at the window's layout: (1208, 90, 1488, 804), so T 90, B 804,
// L 1224 and R 1472, with helpers that find its rows in the trace.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/chrome/panels/lisp_library_view.h"
#include "tests/render/chrome/panels/chrome_fixture.h"

namespace kv::ui::testing {

inline constexpr float kT = 90.0f;
inline constexpr float kB = 804.0f;
inline constexpr float kL = 1224.0f;
inline constexpr float kR = 1472.0f;
// The LIGHT theme's accent and soft accent.
inline constexpr std::uint32_t kAccent = 0x4F9B84;
inline constexpr std::uint32_t kAccentSoft = 0xD9E9E2;

class SidePanelTest : public ChromeTest {
 protected:
  void paintPanel(std::uint8_t tab) {
    paintWith([&] {
      renderer.drawSidePanel(layout, document, gridVisible, pickerOpen, tab, lispLibrary,
                             renamingLayerId, renameText);
    });
  }

  // The value shown in the property row whose label is `label` (the first text after it).
  std::string valueOf(std::string_view label) const {
    const auto texts = trace.ofKind(DrawKind::Text);
    for (std::size_t i = 0; i + 1 < texts.size(); ++i)
      if (texts[i]->text == label) return texts[i + 1]->text;
    return "<no row " + std::string(label) + ">";
  }

  // Records of one kind whose rectangle starts at this top (within 0.01).
  std::vector<const DrawRecord*> atTop(DrawKind kind, float top) const {
    std::vector<const DrawRecord*> found;
    for (const DrawRecord* record : trace.ofKind(kind))
      if (std::fabs(record->rect.top - top) < 0.01f) found.push_back(record);
    return found;
  }

  bool gridVisible = false;
  bool pickerOpen = false;
  const LispLibraryView* lispLibrary = nullptr;
  std::uint32_t renamingLayerId = 0;
  std::string renameText;
};

inline platform::CanvasPoint centreOf(const platform::CanvasRect& rect) {
  return {(rect.left + rect.right) / 2.0f, (rect.top + rect.bottom) / 2.0f};
}

}  // namespace kv::ui::testing
