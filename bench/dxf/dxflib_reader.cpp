// Counting the entities dxflib's reader hands to its creation callbacks.
#include "bench/dxf/dxflib_reader.h"

#include <dl_creationadapter.h>
#include <dl_dxf.h>

namespace kv::bench {
namespace {

// Four callbacks are overridden and the adapter base gives the others empty bodies, so kinds
// outside these four pass uncounted. A polyline's vertices arrive one callback at a time, apart
// from the polyline itself.
class CountingAdapter : public DL_CreationAdapter {
 public:
  explicit CountingAdapter(DxflibCounts& counts) : counts_(counts) {}

  void addLine(const DL_LineData&) override { ++counts_.lines; }
  void addPolyline(const DL_PolylineData&) override { ++counts_.polylines; }
  void addVertex(const DL_VertexData&) override { ++counts_.vertices; }
  void addText(const DL_TextData&) override { ++counts_.texts; }

 private:
  DxflibCounts& counts_;
};

}  // namespace

std::optional<DxflibCounts> readWithDxflib(const std::filesystem::path& path) {
  DxflibCounts counts;
  CountingAdapter adapter(counts);
  DL_Dxf reader;
  // The adapter tallies straight into the local counts, so a failed read drops any partial tally
  // here.
  if (!reader.in(path.string(), &adapter)) return std::nullopt;
  return counts;
}

}  // namespace kv::bench
