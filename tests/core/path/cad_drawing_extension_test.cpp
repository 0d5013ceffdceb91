// Drawing classification by extension.
#include "core/path/cad_drawing_extension.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(IsCadDrawingExtension, ClassifiesByCaseFoldedExtension) {
  struct Case {
    const char* path;
    // Expected result: 1 for .dwg, 2 for .dxf and 0 for the rest. The last extension decides, so
    // "plan.dwg.bak" gives 0, and so does ".dwg", where nothing stands before the dot.
    int kind;
  };
  const Case cases[] = {
      {"A.DWG", 1}, {"b.Dxf", 2},        {"dir/plan.dwg", 1}, {"C:\\x\\plan.DXF", 2},
      {"c.dwt", 0}, {"d.dwgx", 0},       {"nodot", 0},        {"", 0},
      {".dwg", 0},  {"plan.dwg.bak", 0}, {"plan.dwg/", 0},    {"x.d\xC3\xA9g", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(isCadDrawingExtension(c.path), c.kind);
  }
}

TEST(IsDrawingFileExtension, TakesDwgDxfAndKvbinInAnyCase) {
  for (const char* path : {"a.dwg", "B.DXF", "/x/c.KvBin", "d.kvbin"})
    EXPECT_TRUE(isDrawingFileExtension(path)) << path;
  // The extension must end the name and follow a stem: "kvbin" has no dot and ".kvbin" has nothing
  // before it.
  for (const char* path : {"a.txt", "b.kvbin.tmp", "kvbin", ".kvbin", "c.kvb", ""})
    EXPECT_FALSE(isDrawingFileExtension(path)) << path;
}

}  // namespace
}  // namespace kv
