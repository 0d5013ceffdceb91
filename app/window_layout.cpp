#include <algorithm>
#include <cmath>

#include "app/app_window.h"

namespace kv::ui {

void AppWindow::updateLayout() {
  const float toDips = 96.0f / static_cast<float>(dpi == 0 ? 96 : dpi);
  layout.build(static_cast<float>(clientWidth) * toDips, static_cast<float>(clientHeight) * toDips,
               buttonScale, uiSpacing, layout.openGroup, rulers.isVisible());
  const PixelRect place = commandLinePlacement();
  host.placeCommandLine(place.x, place.y, place.width, place.height);
}

PixelRect AppWindow::commandLinePlacement() const {
  const float toPixels = static_cast<float>(dpi == 0 ? 96 : dpi) / 96.0f;
  const auto pixels = [&](float units) { return static_cast<int>(std::lroundf(units * toPixels)); };
  int left = pixels(layout.searchBox.left);
  const int top = pixels(layout.searchBox.top);
  const int right = pixels(layout.searchBox.right);
  const int bottom = pixels(layout.searchBox.bottom);
  // A SUCH result puts its marker at the head of the field; the text starts after it.
  if (document.suchResults.active != 0) {
    const int shift = std::max(20, static_cast<int>(std::lround(dpi * 28.0 / 96.0)));
    left = std::max(left, std::min(left + shift, right - 10));
  }
  return {left, top, std::max(10, right - left), std::max(10, bottom - top)};
}

}  // namespace kv::ui
