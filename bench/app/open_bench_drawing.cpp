// Writes the drawings of the open benchmark: rows of unit-long lines packed 0.7 apart, so that
// at one pixel per unit they cover a block of the canvas, as ".kvbin" and as its DXF twin
// written by our own writer.
//   open_bench_drawing <out.kvbin> <out.dxf> <rows> <lines per row> <left x>
// The block spans x from <left x> to <left x> + <lines per row> and y from -350 to 350.
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "document/document.h"

namespace {

bool parse(std::string_view text, long& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value > -100000 &&
         value < 100000;
}

}  // namespace

int main(int argc, char** argv) {
  long rows = 0, perRow = 0, left = 0;
  if (argc != 6 || !parse(argv[3], rows) || !parse(argv[4], perRow) || !parse(argv[5], left) ||
      rows < 2 || perRow < 1) {
    std::fprintf(stderr, "usage: open_bench_drawing <kvbin> <dxf> <rows> <per row> <left>\n");
    return 2;
  }
  kv::Document drawing;
  const double step = 700.0 / static_cast<double>(rows - 1);
  for (long row = 0; row < rows; ++row) {
    const double y = -350.0 + step * static_cast<double>(row);
    for (long k = 0; k < perRow; ++k) {
      const double x = static_cast<double>(left + k);
      kv::Vec2 start{x, y};
      kv::Vec2 end{x + 1.0, y};
      drawing.store.addLine(start, end, drawing.defaultEntityStyle());
    }
  }
  std::string reason;
  if (!drawing.saveNativeFile(argv[1], &reason) || !drawing.saveAsCadFile(argv[2], &reason)) {
    std::fprintf(stderr, "%s\n", reason.c_str());
    return 1;
  }
  return 0;
}
