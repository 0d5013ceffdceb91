#include "bench/exchange/make2d_occt_peer.h"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepGProp.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <GProp_GProps.hxx>
#include <HLRAlgo_Projector.hxx>
#include <HLRBRep_PolyAlgo.hxx>
#include <HLRBRep_PolyHLRToShape.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>
#include <gp_Pnt.hxx>
#include <gp_Trsf.hxx>

#include <chrono>
#include <map>
#include <tuple>

namespace kv::bench {
namespace {

double totalLength(const TopoDS_Shape& shape) {
  if (shape.IsNull()) return 0.0;
  GProp_GProps properties;
  BRepGProp::LinearProperties(shape, properties);
  return properties.Mass();
}

std::uint64_t edgeCount(const TopoDS_Shape& shape) {
  std::uint64_t count = 0;
  if (shape.IsNull()) return 0;
  for (TopExp_Explorer edges(shape, TopAbs_EDGE); edges.More(); edges.Next())
    ++count;
  return count;
}

TopoDS_Face quad(const gp_Pnt& a, const gp_Pnt& b, const gp_Pnt& c, const gp_Pnt& d) {
  BRepBuilderAPI_MakePolygon outline(a, b, c, d, Standard_True);
  return BRepBuilderAPI_MakeFace(outline.Wire(), Standard_True).Face();
}

// A box with its corner on the origin: six outward planar faces sewn into a solid. Debian's
// packaging of Open CASCADE 7.6 lacks a header that BRepPrimAPI_MakeBox needs.
TopoDS_Shape makeBoxAtOrigin(double width, double depth, double height) {
  gp_Pnt corner[8];
  for (int i = 0; i < 8; ++i)
    corner[i] = gp_Pnt(i & 1 ? width : 0.0, i & 2 ? depth : 0.0, i & 4 ? height : 0.0);
  BRepBuilderAPI_Sewing sewing(1e-6);
  sewing.Add(quad(corner[0], corner[2], corner[3], corner[1]));
  sewing.Add(quad(corner[4], corner[5], corner[7], corner[6]));
  sewing.Add(quad(corner[0], corner[1], corner[5], corner[4]));
  sewing.Add(quad(corner[2], corner[6], corner[7], corner[3]));
  sewing.Add(quad(corner[0], corner[4], corner[6], corner[2]));
  sewing.Add(quad(corner[1], corner[3], corner[7], corner[5]));
  sewing.Perform();
  return BRepBuilderAPI_MakeSolid(TopoDS::Shell(sewing.SewedShape())).Solid();
}

}  // namespace

struct OcctCity::Shapes {
  TopoDS_Compound city;
};

OcctCity::OcctCity(const std::vector<CityBox>& boxes) : shapes_(std::make_unique<Shapes>()) {
  // Each size is built once and placed by location, as an assembly shares its parts; the mesh
  // of a shared face is made once too.
  std::map<std::tuple<double, double, double>, TopoDS_Shape> sizes;
  TopoDS_Builder builder;
  builder.MakeCompound(shapes_->city);
  for (const CityBox& box : boxes) {
    const auto key = std::make_tuple(box.maxX - box.minX, box.maxY - box.minY, box.height);
    auto found = sizes.find(key);
    if (found == sizes.end()) {
      found =
          sizes.emplace(key, makeBoxAtOrigin(std::get<0>(key), std::get<1>(key), std::get<2>(key)))
              .first;
    }
    gp_Trsf move;
    move.SetTranslation(gp_Vec(box.minX, box.minY, 0.0));
    builder.Add(shapes_->city, found->second.Moved(TopLoc_Location(move)));
  }
  // A box's planar faces mesh to two triangles each, as ours are.
  BRepMesh_IncrementalMesh mesh(shapes_->city, 1.0);
}

OcctCity::~OcctCity() = default;

HiddenLineResult OcctCity::projectIsometric() const {
  const auto started = std::chrono::steady_clock::now();
  Handle(HLRBRep_PolyAlgo) algorithm = new HLRBRep_PolyAlgo();
  algorithm->Load(shapes_->city);
  // The axonometric projector: the constructor that also takes a number is the perspective one,
  // whose number is the focal distance.
  algorithm->Projector(
      HLRAlgo_Projector(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(1, -1, 1), gp_Dir(1, 1, 0))));
  algorithm->Update();
  HLRBRep_PolyHLRToShape toShape;
  toShape.Update(algorithm);
  const TopoDS_Shape visible = toShape.VCompound();
  const TopoDS_Shape visibleOutlines = toShape.OutLineVCompound();
  const TopoDS_Shape hidden = toShape.HCompound();
  const TopoDS_Shape hiddenOutlines = toShape.OutLineHCompound();
  HiddenLineResult result;
  result.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  result.visibleLength = totalLength(visible) + totalLength(visibleOutlines);
  result.hiddenLength = totalLength(hidden) + totalLength(hiddenOutlines);
  result.edges = edgeCount(visible) + edgeCount(visibleOutlines) + edgeCount(hidden) +
                 edgeCount(hiddenOutlines);
  return result;
}

}  // namespace kv::bench
