// Writes and reads the native drawings the window tests under Xvfb open and save.
//   kvbin_fixture write <path> <x0> <y0> <x1> <y1> [...]   a drawing of these lines
//   kvbin_fixture lines <path>                              one line "x0 y0 x1 y1" per line,
//                                                           by the boxes of the lines, sorted
//   kvbin_fixture clipped <path>                            a red 200 x 200 square block placed
//                                                           at (-300, -100) and, clipped to its
//                                                           left half, at (50, -100)
//   kvbin_fixture square <path> <x0> <y0> <size> <rrggbb>   one filled square of that colour
// Exits 0 on success, 1 on a file that cannot be written or read, 2 on bad arguments.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "document/document.h"
#include "document_io/native/native_file.h"

namespace {

// The end check refuses text with something after the number, such as "12mm", where from_chars
// succeeds but stops at the m. An empty argument comes back as an error.
bool parse(std::string_view text, double& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

std::string format(double value) {
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

int writeDrawing(const char* path, int count, char** numbers) {
  // main passes argc - 3 unchecked, so "write <path>" without coordinates arrives here with count
  // 0.
  if (count == 0 || count % 4 != 0) return 2;
  kv::Document drawing;
  for (int i = 0; i < count; i += 4) {
    double v[4];
    // A bad number returns before the save, so a partly parsed list never leaves a file behind.
    for (int k = 0; k < 4; ++k)
      if (!parse(numbers[i + k], v[k])) return 2;
    kv::Vec2 start{v[0], v[1]};
    kv::Vec2 end{v[2], v[3]};
    drawing.store.addLine(start, end, drawing.defaultEntityStyle());
  }
  std::string reason;
  if (drawing.saveNativeFile(path, &reason)) return 0;
  std::fprintf(stderr, "%s\n", reason.c_str());
  return 1;
}

int writeClippedBlocks(const char* path) {
  kv::Document drawing;
  kv::EntityStyle red = drawing.defaultEntityStyle();
  red.color = 0xFF0000;
  // With the by-layer bit cleared, the red above counts instead of the layer's colour. The other
  // bit keeps the outline from showing by itself next to its two instances. The operators widen to
  // int, hence the cast.
  red.flags =
      static_cast<std::uint16_t>((red.flags & ~kv::kStyleColorByLayer) | kv::kStyleNotShownAlone);
  const std::vector<kv::Vec2> square{{0, 0}, {200, 0}, {200, 200}, {0, 200}};
  const std::uint64_t outline = drawing.store.addPath(square, true, kv::EntityKind::kPolyline, red);
  // The definition is made from the outline's id, so the outline has to be in the store first.
  const std::uint32_t definition = drawing.blocks.createDefinitionWithMembers("SQUARE", {outline});
  drawing.blocks.refreshDefinitionBounds(definition, drawing);
  drawing.blocks.addInstance(definition, kv::AffineFunction2D::translation({-300, -100}), 0, 0, "");
  const std::uint64_t clipped = drawing.blocks.addInstance(
      definition, kv::AffineFunction2D::translation({50, -100}), 0, 0, "");
  // The clip is in the block's own coordinates. It reaches 10 past the square at the top and
  // bottom, so only the edge at x = 100 cuts; after the move by 50, x from 50 to 150 stays
  // visible.
  const std::vector<kv::Vec2> leftHalf{{0, -10}, {100, -10}, {100, 210}, {0, 210}};
  if (!drawing.blocks.setInstanceClip(clipped, true, false, leftHalf)) return 1;
  std::string reason;
  if (drawing.saveNativeFile(path, &reason)) return 0;
  std::fprintf(stderr, "%s\n", reason.c_str());
  return 1;
}

int writeSquare(const char* path, char** arguments) {
  double x0 = 0, y0 = 0, size = 0;
  if (!parse(arguments[0], x0) || !parse(arguments[1], y0) || !parse(arguments[2], size)) return 2;
  const std::string_view hex = arguments[3];
  std::uint32_t rgb = 0;
  const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), rgb, 16);
  // The length check is needed because from_chars also accepts "f00", which would silently become
  // 0x000F00.
  if (error != std::errc() || end != hex.data() + hex.size() || hex.size() != 6) return 2;
  kv::Document drawing;
  kv::EntityStyle style = drawing.defaultEntityStyle();
  style.color = rgb;
  style.flags = static_cast<std::uint16_t>(style.flags & ~kv::kStyleColorByLayer);
  const std::vector<kv::Vec2> square{
      {x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}};
  drawing.store.addSurface({square}, style, {});
  std::string reason;
  if (drawing.saveNativeFile(path, &reason)) return 0;
  std::fprintf(stderr, "%s\n", reason.c_str());
  return 1;
}

int printLines(const char* path) {
  kv::Document drawing;
  std::string reason;
  if (!kv::openKvbinFile(drawing, path, &reason)) {
    std::fprintf(stderr, "%s\n", reason.c_str());
    return 1;
  }
  std::vector<std::string> rows;
  for (const std::uint64_t id : drawing.store.entityIdsOfKind(1)) {
    // A box forgets the direction of its line: (10,0) to (0,5) and (0,0) to (10,5) both print as
    // "0 0 10 5".
    const kv::Aabb2 box = drawing.store.entityBounds(id);
    rows.push_back(format(box.minX) + " " + format(box.minY) + " " + format(box.maxX) + " " +
                   format(box.maxY));
  }
  // Rows are sorted as text, not as numbers, so "10 0 12 0" comes before "9 0 12 0". Expected
  // output has to be in the same order.
  std::sort(rows.begin(), rows.end());
  for (const std::string& row : rows)
    std::printf("%s\n", row.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Only write takes a varying number of arguments and checks them itself. The other modes need an
  // exact argc, which is what lets writeSquare read arguments[0] to [3] unchecked.
  if (argc >= 3 && std::string_view(argv[1]) == "write")
    return writeDrawing(argv[2], argc - 3, argv + 3);
  if (argc == 3 && std::string_view(argv[1]) == "lines") return printLines(argv[2]);
  if (argc == 3 && std::string_view(argv[1]) == "clipped") return writeClippedBlocks(argv[2]);
  if (argc == 7 && std::string_view(argv[1]) == "square") return writeSquare(argv[2], argv + 3);
  return 2;
}
