// Writing the seeded benchmark drawing in 1 MB chunks.
#include "bench/dxf/generated_dxf.h"

#include <stdlib.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <utility>

namespace kv::bench {
namespace {

// Every DrawingGenerator starts from this seed, so one build writes the same drawing for the same
// shape on every run.
constexpr std::uint64_t kSeed = 0x6b616c76656e6f72ull;
constexpr int kLayerCount = 16;

// Gathers group code and value pairs in memory and hands them to the stream in large chunks. It
// does not flush on destruction, so the owner must call flush() after the last pair, while the
// stream is still alive.
class DxfWriter {
 public:
  explicit DxfWriter(std::ofstream& out) : out_(out) {}

  // The code goes on one line and the value on the next, so a value must not contain a line break.
  void pair(int code, std::string_view value) {
    char buffer[16];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, code).ptr;
    chunk_.append(buffer, end);
    chunk_ += '\n';
    chunk_ += value;
    chunk_ += '\n';
    // Tested after the append, so a chunk passes 1 MiB by no more than the pair that crossed it.
    if (chunk_.size() > (1u << 20)) flush();
  }

  // to_chars picks the shortest text that reads back as the same double, whatever the locale: 2.5
  // gives "2.5" and 0.0 gives "0". That text fits well within 32 characters.
  void number(int code, double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    pair(code, std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
  }

  void flush() {
    // Added before the chunk is cleared, so bytes() gives the same total before and after a flush.
    bytes_ += chunk_.size();
    out_.write(chunk_.data(), static_cast<std::streamsize>(chunk_.size()));
    chunk_.clear();
  }

  // Includes the text still buffered, so a size target can be checked after each run without
  // forcing a write.
  std::uint64_t bytes() const { return bytes_ + chunk_.size(); }

 private:
  std::ofstream& out_;
  std::string chunk_;
  std::uint64_t bytes_ = 0;
};

class DrawingGenerator {
 public:
  explicit DrawingGenerator(DxfWriter& w) : w_(w), random_(kSeed) {}

  // Uniform over 0 to 99, so a test such as pick() < 30 holds for about 30 percent of draws.
  int pick() { return pick_(random_); }
  double coordinate() { return round3(coordinate_(random_)); }

  // The entity type and layer; kinds that exist only since R2000 get the subclass markers their
  // readers (ezdxf among them) require.
  void head(const char* type, const std::string& layer, const char* subclass = nullptr) {
    w_.pair(0, type);
    // The common marker precedes the layer and the kind's own marker follows it, since each marker
    // opens the group of properties after it.
    if (subclass != nullptr) w_.pair(100, "AcDbEntity");
    w_.pair(8, layer);
    if (subclass != nullptr) w_.pair(100, subclass);
  }

  void line(const std::string& layer) {
    w_.pair(0, "LINE");
    w_.pair(8, layer);
    w_.number(10, coordinate());
    w_.number(20, coordinate());
    w_.number(30, 0.0);
    w_.number(11, coordinate());
    w_.number(21, coordinate());
    w_.number(31, 0.0);
  }

  void polyline(const std::string& layer) {
    w_.pair(0, "POLYLINE");
    w_.pair(8, layer);
    w_.pair(66, "1");
    w_.pair(70, "0");
    // Gives 3 to 10 vertices: a pick of 99 leaves 3 and makes 6.
    const int vertices = 3 + pick() % 8;
    for (int v = 0; v < vertices; ++v) {
      w_.pair(0, "VERTEX");
      w_.pair(8, layer);
      w_.number(10, coordinate());
      w_.number(20, coordinate());
      w_.number(30, 0.0);
    }
    // The vertices are entities of their own, so SEQEND is what tells a reader that the polyline
    // has ended.
    w_.pair(0, "SEQEND");
    w_.pair(8, layer);
  }

  void text(const std::string& layer, const char* type) {
    head(type, layer, std::string_view(type) == "MTEXT" ? "AcDbMText" : nullptr);
    w_.number(10, coordinate());
    w_.number(20, coordinate());
    w_.number(30, 0.0);
    w_.number(40, 2.5);
    // Two picks make a number from 0 to 9999: 12 and 34 give "Room 1234".
    w_.pair(1, "Room " + std::to_string(pick() * 100 + pick()));
  }

  void circleOrArc(const std::string& layer, bool arc) {
    w_.pair(0, arc ? "ARC" : "CIRCLE");
    w_.pair(8, layer);
    w_.number(10, coordinate());
    w_.number(20, coordinate());
    w_.number(40, 1 + pick());
    if (!arc) return;
    // Degrees from 0 to 356.4. The two angles are drawn independently, so the end can be below the
    // start, which means an arc running through zero.
    w_.number(50, pick() * 3.6);
    w_.number(51, pick() * 3.6);
  }

  void ellipse(const std::string& layer) {
    head("ELLIPSE", layer, "AcDbEllipse");
    w_.number(10, coordinate());
    w_.number(20, coordinate());
    // The major axis is given relative to the centre. Its x part is at least 10, so the axis never
    // has zero length, and the ratio below stays between 0.25 and 0.745.
    w_.number(11, 10 + pick());
    w_.number(21, pick());
    w_.number(40, 0.25 + pick() / 200.0);
  }

  void spline(const std::string& layer) {
    const int count = 4 + pick() % 6;
    head("SPLINE", layer, "AcDbSpline");
    w_.pair(70, "8");
    w_.pair(71, "3");
    // A cubic needs count + 4 knots. Four zeros and four ones clamp the curve to its end points,
    // with even steps between: count 6 gives 0, 0, 0, 0, 1/3, 2/3, 1, 1, 1, 1.
    for (int k = 0; k < count + 4; ++k)
      w_.number(40, k < 4 ? 0.0 : k >= count ? 1.0 : static_cast<double>(k - 3) / (count - 3));
    for (int i = 0; i < count; ++i) {
      w_.number(10, coordinate());
      w_.number(20, coordinate());
    }
  }

  void lwpolyline(const std::string& layer) {
    const int count = 2 + pick() % 6;
    head("LWPOLYLINE", layer, "AcDbPolyline");
    // Must equal the number of vertices the loop writes, here 2 to 7.
    w_.pair(90, std::to_string(count));
    w_.pair(70, pick() < 50 ? "1" : "0");
    for (int i = 0; i < count; ++i) {
      w_.number(10, coordinate());
      w_.number(20, coordinate());
      // A bulge belongs to the vertex written just before it and bends the segment that leaves it;
      // about three in ten vertices get one.
      if (pick() < 30) w_.number(42, 0.25);
    }
  }

  void insert(const std::string& layer) {
    w_.pair(0, "INSERT");
    w_.pair(8, layer);
    // Block B is defined only when writeTables gets withBlock, which the caller sets from the same
    // flag that lets this kind be chosen.
    w_.pair(2, "B");
    w_.number(10, coordinate());
    w_.number(20, coordinate());
    w_.number(50, pick() * 3.6);
  }

  void point(const std::string& layer) {
    w_.pair(0, "POINT");
    w_.pair(8, layer);
    w_.number(10, coordinate());
    w_.number(20, coordinate());
  }

  void solid(const std::string& layer) {
    const double x = coordinate();
    const double y = coordinate();
    w_.pair(0, "SOLID");
    w_.pair(8, layer);
    w_.number(10, x);
    w_.number(20, y);
    w_.number(11, x + 5);
    w_.number(21, y);
    w_.number(12, x);
    w_.number(22, y + 5);
    // The fourth corner repeats the third, which makes the solid a triangle.
    w_.number(13, x);
    w_.number(23, y + 5);
  }

  // A solid-filled square with one polyline boundary.
  void hatch(const std::string& layer) {
    const double x = coordinate();
    const double y = coordinate();
    head("HATCH", layer, "AcDbHatch");
    // This point is the hatch's elevation, not a corner. Codes 10 and 20 are used again for the
    // boundary, so only their place after the path data tells the two apart.
    w_.number(10, 0.0);
    w_.number(20, 0.0);
    w_.number(30, 0.0);
    w_.pair(2, "SOLID");
    w_.pair(70, "1");
    w_.pair(71, "0");
    w_.pair(91, "1");
    w_.pair(92, "3");
    w_.pair(72, "0");
    w_.pair(73, "1");
    // Must match the four corners below. The path is flagged closed, so the first corner is not
    // repeated.
    w_.pair(93, "4");
    for (const auto& [dx, dy] : {std::pair{0, 0}, {10, 0}, {10, 10}, {0, 10}}) {
      w_.number(10, x + dx);
      w_.number(20, y + dy);
    }
    w_.pair(97, "0");
    w_.pair(75, "0");
    w_.pair(76, "1");
    w_.pair(98, "0");
  }

  void wipeout(const std::string& layer) {
    head("WIPEOUT", layer, "AcDbWipeout");
    w_.number(10, coordinate());
    w_.number(20, coordinate());
    w_.number(11, 4.0);
    w_.number(21, 0.0);
    w_.number(12, 0.0);
    w_.number(22, 2.0);
    w_.pair(71, "1");
    // A rectangular clip boundary is given by two opposite corners, hence a count of 2.
    w_.pair(91, "2");
    w_.number(14, -0.5);
    w_.number(24, -0.5);
    w_.number(14, 0.5);
    w_.number(24, 0.5);
  }

  void blockInsert(const std::string& layer, const char* block) {
    w_.pair(0, "INSERT");
    w_.pair(8, layer);
    w_.pair(2, block);
    w_.number(10, coordinate());
    w_.number(20, coordinate());
    // The x and y scales are drawn separately, each from 1 to 2.98, so most placements stretch the
    // block unevenly.
    w_.number(41, 1 + pick() / 50.0);
    w_.number(42, 1 + pick() / 50.0);
    w_.number(50, pick() * 3.6);
  }

  void dimension(const std::string& layer) {
    w_.pair(0, "DIMENSION");
    w_.pair(8, layer);
    // Only definition points follow. No block name is written, so the file holds no ready-made
    // picture of the dimension.
    w_.pair(70, "1");
    w_.number(10, coordinate());
    w_.number(20, coordinate());
    w_.number(13, coordinate());
    w_.number(23, coordinate());
    w_.number(14, coordinate());
    w_.number(24, coordinate());
  }

 private:
  // Cuts toward zero to three decimals, so 1.2349 becomes 1.234 and -1.2349 becomes -1.234. This
  // keeps the written coordinates short.
  static double round3(double v) {
    return static_cast<double>(static_cast<long long>(v * 1000)) / 1000;
  }

  DxfWriter& w_;
  // Coordinates and picks draw from this one engine, so adding, removing or reordering a draw
  // changes everything generated after it.
  std::mt19937_64 random_;
  std::uniform_real_distribution<double> coordinate_{-10000.0, 10000.0};
  std::uniform_int_distribution<int> pick_{0, 99};
};

// The base point is the origin, so an insert places the contents without an offset. The caller
// writes the contents and the closing ENDBLK.
void beginBlock(DxfWriter& w, const char* name) {
  w.pair(0, "BLOCK");
  w.pair(2, name);
  w.pair(70, "0");
  w.number(10, 0.0);
  w.number(20, 0.0);
}

// C holds a circle and B; D holds a hatch and two C: every D places five leaves.
void writeNestedBlocks(DxfWriter& w) {
  beginBlock(w, "C");
  w.pair(0, "CIRCLE");
  w.pair(8, "0");
  w.number(10, 0.0);
  w.number(20, 0.0);
  w.number(40, 2.0);
  w.pair(0, "INSERT");
  w.pair(2, "B");
  w.number(10, 3.0);
  w.number(20, 0.0);
  w.pair(0, "ENDBLK");
  beginBlock(w, "D");
  // A separate generator, so the hatch takes no draws from the one that fills model space.
  DrawingGenerator g(w);
  g.hatch("0");
  for (const char* x : {"0", "10"}) {
    w.pair(0, "INSERT");
    w.pair(2, "C");
    w.pair(10, x);
    w.number(20, 0.0);
  }
  w.pair(0, "ENDBLK");
}

// The header and layer table are always written. nestedBlocks has an effect only together with
// withBlock, because the function returns before BLOCKS otherwise.
void writeTables(DxfWriter& w, bool withBlock, bool nestedBlocks) {
  w.pair(0, "SECTION");
  w.pair(2, "HEADER");
  w.pair(9, "$ACADVER");
  w.pair(1, "AC1009");
  w.pair(9, "$INSUNITS");
  w.pair(70, "4");
  w.pair(0, "ENDSEC");
  w.pair(0, "SECTION");
  w.pair(2, "TABLES");
  w.pair(0, "TABLE");
  w.pair(2, "LAYER");
  w.pair(70, std::to_string(kLayerCount));
  for (int i = 0; i < kLayerCount; ++i) {
    w.pair(0, "LAYER");
    w.pair(2, "LAYER_" + std::to_string(i));
    w.pair(70, "0");
    // Colour numbers start at 1; the modulo would keep them within 1 to 255 if there were more
    // layers.
    w.pair(62, std::to_string(i % 255 + 1));
    w.pair(6, "CONTINUOUS");
  }
  w.pair(0, "ENDTAB");
  w.pair(0, "ENDSEC");
  if (!withBlock) return;
  w.pair(0, "SECTION");
  w.pair(2, "BLOCKS");
  w.pair(0, "BLOCK");
  w.pair(2, "B");
  w.pair(70, "0");
  w.number(10, 0.0);
  w.number(20, 0.0);
  w.pair(0, "LINE");
  w.pair(8, "0");
  w.number(10, 0.0);
  w.number(20, 0.0);
  w.number(11, 1.0);
  w.number(21, 0.0);
  w.pair(0, "ENDBLK");
  // Comes after B because C inserts B, and D in turn inserts C: each block is defined before it is
  // used.
  if (nestedBlocks) writeNestedBlocks(w);
  w.pair(0, "ENDSEC");
}

// A nonzero runCount decides alone and targetBytes is then ignored. With both zero the drawing
// ends at once, without entities.
bool done(const GeneratedDxfShape& shape, const DxfWriter& w, std::uint64_t runs) {
  if (shape.runCount != 0) return runs >= shape.runCount;
  return w.bytes() >= shape.targetBytes;
}

}  // namespace

GeneratedDxf writeGeneratedDxf(const std::filesystem::path& path, const GeneratedDxfShape& shape) {
  std::ofstream out(path, std::ios::binary);
  DxfWriter w(out);
  DrawingGenerator g(w);
  writeTables(w, shape.mixedKinds, shape.everyKind);
  w.pair(0, "SECTION");
  w.pair(2, "ENTITIES");
  GeneratedDxf generated;
  while (!done(shape, w, generated.entities)) {
    // Reduces the pick to one of the 16 layers that writeTables declared: 37 gives LAYER_5.
    const std::string layer = "LAYER_" + std::to_string(g.pick() % kLayerCount);
    const int kind = g.pick();
    if (!shape.mixedKinds) {
      // The plain mix is about 60 percent lines, 25 percent polylines and 15 percent texts.
      if (kind < 60) {
        g.line(layer);
      } else if (kind < 85) {
        g.polyline(layer);
      } else {
        g.text(layer, "TEXT");
      }
    } else if (shape.everyKind && kind < 12) {
      // One run in eight of the every-kind drawing is of the kinds the decode drawing lacks.
      const int extra = g.pick();
      // A second pick splits that 12 percent share, so hatches, at 25 in 100 here, are about 3
      // percent of all runs.
      if (extra < 25) {
        g.point(layer);
      } else if (extra < 45) {
        g.solid(layer);
      } else if (extra < 70) {
        g.hatch(layer);
      } else if (extra < 80) {
        g.wipeout(layer);
      } else {
        g.blockInsert(layer, extra < 90 ? "C" : "D");
      }
    } else if (kind < 30) {
      g.line(layer);
    } else if (kind < 38) {
      g.polyline(layer);
    } else if (shape.withoutText && (kind < 48 || (kind >= 84 && kind < 89))) {
      // These are the two pick ranges of TEXT and MTEXT further down, so this branch must stay
      // ahead of both and change whenever they do.
      g.line(layer);
    } else if (kind < 48) {
      g.text(layer, "TEXT");
    } else if (kind < 56) {
      g.circleOrArc(layer, false);
    } else if (kind < 64) {
      g.circleOrArc(layer, true);
    } else if (kind < 68) {
      g.ellipse(layer);
    } else if (kind < 74) {
      g.spline(layer);
    } else if (kind < 84) {
      g.lwpolyline(layer);
    } else if (kind < 89) {
      g.text(layer, "MTEXT");
    } else if (kind < 96) {
      g.insert(layer);
    } else {
      g.dimension(layer);
    }
    // Counts once per pass, so a polyline with its vertices is one run, and so is an insert
    // however much its block holds.
    ++generated.entities;
  }
  w.pair(0, "ENDSEC");
  w.pair(0, "EOF");
  // Writes out the last, partly filled chunk, which would otherwise be lost with the writer.
  w.flush();
  generated.bytes = w.bytes();
  return generated;
}

GeneratedDxfFile::GeneratedDxfFile(const GeneratedDxfShape& shape) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kalvenor-bench-XXXXXX";
  // mkdtemp replaces the six X characters in place, so the folder name can be taken from pattern
  // only after this call. An unset or empty TMPDIR has fallen back to /tmp by then.
  if (!mkdtemp(pattern.data())) std::abort();
  folder_ = pattern;
  path_ = folder_ / "generated.dxf";
  info_ = writeGeneratedDxf(path_, shape);
}

GeneratedDxfFile::~GeneratedDxfFile() {
  std::error_code ignored;
  // The error_code overload reports a failed removal without throwing, as a destructor must not
  // throw; the folder then stays behind.
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace kv::bench
