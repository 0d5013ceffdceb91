// The plot-style editor on a real display for the Xvfb test: an owner window, then the editor
// over a fixture table whose ACI 1 to 7 plot with lineweights 0, 0.25, 0.5, 0.13, 0.35, 0.7 and
// 0.25 mm (the rest 0.6 mm), in the theme given. On exit it prints one line:
//   result=<0|1> lineweights=<ACI 1..7, "%.4f", comma-separated> rgb1=<RRGGBB> object1=<0|1>
// Usage: ctb_editor_probe <theme index>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>

#include "app/plot_style_editor/ctb_editor_dialog.h"
#include "app/plot_style_editor/ctb_editor_fields.h"
#include "core/text/format_fixed.h"
#include "platform/ui/gtk/gtk_window_host.h"
#include "platform/ui/window_message.h"

namespace {

using namespace kv;
namespace msg = platform::ui;

constexpr std::uint32_t kRunEditor = msg::kWmApp + 1;
constexpr std::uint32_t kOwnerBackground = 0xDDDDDD;
constexpr double kPreviewWeights[] = {0.0, 0.25, 0.5, 0.13, 0.35, 0.7, 0.25};
constexpr double kOtherWeight = 0.6;

PlotStyleTable fixtureTable() {
  PlotStyleTable table;
  table.reset();
  table.name = "probe.ctb";
  table.enabled = true;
  for (std::size_t aci = 1; aci <= 255; ++aci)
    table.entries[aci].lineweightMm = aci <= 7 ? kPreviewWeights[aci - 1] : kOtherWeight;
  return table;
}

class OwnerProcedure final : public msg::WindowProcedure {
 public:
  OwnerProcedure(msg::GtkWindowHost& host, std::uint8_t theme) : host_(host), theme_(theme) {}

  std::optional<std::int64_t> handleMessage(const msg::WindowMessage& message) override {
    if (message.id == msg::kWmPaint && message.paint) {
      message.paint->clear(kOwnerBackground);
      return 0;
    }
    if (message.id == kRunEditor) {
      runEditor();
      host_.quit(0);
      return 0;
    }
    if (message.id == msg::kWmClose) {
      host_.quit(1);
      return 0;
    }
    return std::nullopt;
  }
  std::optional<std::int64_t> handleCommandLineMessage(const msg::WindowMessage&) override {
    return std::nullopt;
  }

 private:
  void runEditor() {
    PlotStyleTable table = fixtureTable();
    const bool saved = showCtbEditorDialog(host_, table, theme_);
    std::string weights;
    for (std::size_t aci = 1; aci <= 7; ++aci) {
      if (aci > 1) weights += ',';
      weights += ui::formatFixed(table.entries[aci].lineweightMm, 4);
    }
    std::printf("result=%d lineweights=%s rgb1=%s object1=%d\n", saved ? 1 : 0, weights.c_str(),
                formatRgbHex6(table.entries[1].rgb).c_str(),
                table.entries[1].useObjectColor ? 1 : 0);
    std::fflush(stdout);
  }

  msg::GtkWindowHost& host_;
  std::uint8_t theme_;
};

}  // namespace

int main(int argc, char** argv) {
  unsigned theme = 0;
  const std::string_view text = argc == 2 ? argv[1] : "";
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), theme);
  if (argc != 2 || error != std::errc{} || end != text.data() + text.size() || theme > 255) {
    std::fprintf(stderr, "usage: ctb_editor_probe <theme index 0..255>\n");
    return 2;
  }
  msg::GtkWindowHost host;
  OwnerProcedure owner(host, static_cast<std::uint8_t>(theme));
  if (!host.create(owner, "CTB Editor Owner", 1300, 800)) {
    std::fprintf(stderr, "no display\n");
    return 4;
  }
  host.show();
  host.post(kRunEditor);
  return host.runMessageLoop();
}
