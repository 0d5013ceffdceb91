// The process's theme set for one test, for the painter tests that read the live palette.
#pragma once

#include "app/shell/theme/theme_animator.h"
#include "app/shell/theme/ui_theme.h"

namespace kv::ui::testing {

// Sets the theme and publishes its palette; puts LIGHT back afterwards.
class ThemeScope {
 public:
  explicit ThemeScope(UiTheme theme) { set(theme); }
  ~ThemeScope() { set(UiTheme::Light); }
  ThemeScope(const ThemeScope&) = delete;
  ThemeScope& operator=(const ThemeScope&) = delete;

 private:
  static void set(UiTheme theme) {
    themeAnimator().setImmediate(theme);
    publishLivePalette(themeAnimator().currentPalette());
  }
};

}  // namespace kv::ui::testing
