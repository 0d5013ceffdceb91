// The form window when the display's scale factor changes under it: the DPI follows the factor,
// the scale is worked out again and the swatches paint at it.
#include "platform/ui/gtk/gtk_form_window.h"

#include <gdk/gdkx.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <vector>

#include "platform/ui/form_window.h"

namespace kv::platform::ui {
namespace {

constexpr int kSwatch = 7;
// Gives up on a scale change that never arrives instead of waiting for ever.
constexpr int kMaxChecks = 200;
// Checks run at least 25 ms apart, so 200 of them give the change about five seconds.
constexpr unsigned kCheckPeriodMs = 25;

class RescaleHandler final : public FormHandler {
 public:
  // The scale change waits in an idle callback, so it runs from the main loop after this call has
  // returned. Both callbacks hold a raw pointer to the handler, which must outlive them.
  void onCreate(FormWindow& window) override {
    form = &window;
    g_idle_add(
        [](gpointer self) -> gboolean {
          auto* handler = static_cast<RescaleHandler*>(self);
          // Read before the factor changes, since check() compares against it.
          handler->scaleBefore = handler->form->scale();
          gdk_x11_display_set_window_scale(gdk_display_get_default(), 2);
          g_timeout_add(kCheckPeriodMs, &RescaleHandler::check, handler);
          return G_SOURCE_REMOVE;
        },
        this);
  }
  void onClick(FormWindow&, int) override {}
  void paintSwatch(int, ImageCanvas&, double scale, bool) override { paintScales.push_back(scale); }

  // Polls until the form's scale differs from the first one and the latest swatch paint used it; a
  // new scale alone is not enough. After the 200th failed check it closes the form anyway, leaving
  // the test's expectations to report the failure.
  static gboolean check(gpointer self) {
    auto* handler = static_cast<RescaleHandler*>(self);
    const bool rescaled = handler->form->scale() != handler->scaleBefore &&
                          !handler->paintScales.empty() &&
                          handler->paintScales.back() == handler->form->scale();
    if (!rescaled && ++handler->checks < kMaxChecks) return G_SOURCE_CONTINUE;
    handler->form->close();
    return G_SOURCE_REMOVE;
  }

  FormWindow* form = nullptr;
  double scaleBefore = 0.0;
  std::vector<double> paintScales;
  int checks = 0;
};

TEST(GtkFormWindow, AScaleFactorChangeRescalesTheFormAtTheNewDpi) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  std::vector<unsigned> dpis;
  FormWindowSpec spec;
  spec.title = "Rescale";
  spec.width = 200;
  spec.height = 120;
  spec.controls = {{0, FormControlKind::kLabel, "Label", 10, 10, 100, 20},
                   {kSwatch, FormControlKind::kSwatch, "", 10, 40, 60, 30}};
  // 96 DPI gives 1.0 and 192 gives 2.0.
  spec.scaleFor = [&dpis](unsigned dpi, int, int) {
    dpis.push_back(dpi);
    return dpi / 96.0;
  };
  RescaleHandler handler;
  ASSERT_TRUE(runGtkFormWindow(nullptr, 96, spec, handler));
  // The factor belongs to the display, not the form, so it is put back for whatever runs next in
  // this process.
  gdk_x11_display_set_window_scale(gdk_display_get_default(), 1);
  ASSERT_GE(dpis.size(), 2u);
  EXPECT_EQ(dpis.front(), 96u);
  EXPECT_EQ(dpis.back(), 192u);
  EXPECT_DOUBLE_EQ(handler.scaleBefore, 1.0);
  // Guards back(), which is undefined on an empty vector.
  ASSERT_FALSE(handler.paintScales.empty());
  EXPECT_DOUBLE_EQ(handler.paintScales.back(), 2.0);
}

}  // namespace
}  // namespace kv::platform::ui
