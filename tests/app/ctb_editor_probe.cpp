// The plot-style editor on a real display for the Xvfb test: an owner window, then the editor
// over a fixture table whose ACI 1 to 7 plot with lineweights 0, 0.25, 0.5, 0.13, 0.35, 0.7 and
// 0.25 mm (the rest 0.6 mm), in the theme given. On exit it prints one line:
//   result=<0|1> lineweights=<ACI 1..7, "%.4f", comma-separated> rgb1=<RRGGBB> object1=<0|1>
// Usage: ctb_editor_probe <theme index>
#include <charconv>
#include <cstdio>
#include <string>

#include "app/plot_style_editor/ctb_editor_dialog.h"
#include "app/plot_style_editor/ctb_editor_fields.h"
#include "core/text/format_fixed.h"
#include "platform/ui/gtk/gtk_window_host.h"
#include "tests/app/modal_owner_window.h"

namespace {

using namespace kv;
namespace msg = platform::ui;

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

void runEditor(msg::GtkWindowHost& host, std::uint8_t theme) {
  PlotStyleTable table = fixtureTable();
  const bool saved = showCtbEditorDialog(host, table, theme);
  std::string weights;
  for (std::size_t aci = 1; aci <= 7; ++aci) {
    if (aci > 1) weights += ',';
    weights += ui::formatFixed(table.entries[aci].lineweightMm, 4);
  }
  std::printf("result=%d lineweights=%s rgb1=%s object1=%d\n", saved ? 1 : 0, weights.c_str(),
              formatRgbHex6(table.entries[1].rgb).c_str(), table.entries[1].useObjectColor ? 1 : 0);
  std::fflush(stdout);
}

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
  test::ModalOwnerWindow owner(host, [&] { runEditor(host, static_cast<std::uint8_t>(theme)); });
  return owner.run("CTB Editor Owner", 1300, 800);
}
