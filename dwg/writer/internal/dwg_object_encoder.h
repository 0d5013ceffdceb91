// The object writer behind encodeDwgR2000: handles for every table entry, block and entity,
// and the objects themselves, appended in handle order with their object-map entries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dwg/writer/dwg_bit_writer.h"
#include "dwg/writer/dwg_drawing.h"

namespace kv::dwg {

// Object type codes of R2000.
enum class ObjectType : std::uint16_t {
  kText = 1,
  kAttribute = 2,
  kAttributeDefinition = 3,
  kBlock = 4,
  kEndBlock = 5,
  kSequenceEnd = 6,
  kInsert = 7,
  kMinsert = 8,
  kVertex2d = 10,
  kVertex3d = 11,
  kVertexMesh = 12,
  kVertexPface = 13,
  kVertexPfaceFace = 14,
  kPolyline2d = 15,
  kPolyline3d = 16,
  kArc = 17,
  kCircle = 18,
  kLine = 19,
  kDimensionOrdinate = 20,
  kDimensionLinear = 21,
  kDimensionAligned = 22,
  kDimensionAngular3Point = 23,
  kDimensionAngular2Line = 24,
  kDimensionRadius = 25,
  kDimensionDiameter = 26,
  kPoint = 27,
  kFace3d = 28,
  kPolylinePface = 29,
  kPolylineMesh = 30,
  kSolid = 31,
  kEllipse = 35,
  kSpline = 36,
  kRay = 40,
  kXLine = 41,
  kDictionary = 42,
  kMText = 44,
  kBlockControl = 48,
  kBlockHeader = 49,
  kLayerControl = 50,
  kLayer = 51,
  kStyleControl = 52,
  kStyle = 53,
  kLinetypeControl = 56,
  kLinetype = 57,
  kViewControl = 60,
  kUcsControl = 62,
  kVportControl = 64,
  kAppIdControl = 66,
  kDimStyleControl = 68,
  kDimStyle = 69,
  kViewportEntityControl = 70,
  kLwPolyline = 77,
  kHatch = 78,
  // The numbers the class section gives the kinds that have no fixed type.
  kWipeout = 501,
  kSpatialFilter = 502,
};

// One object being written: its data bits and its handle stream, joined when it is finished.
struct ObjectBits {
  ObjectBits(ObjectType objectType, std::uint64_t objectHandle)
      : type(objectType), handle(objectHandle) {}
  ObjectType type;
  std::uint64_t handle;
  BitWriter data;
  BitWriter handles;
};

// Where an entity sits: owned by a block header (mode 0, owner given), or in paper space (1) or
// model space (2); prev/next link it to its neighbours, 0 when it has none.
struct EntityPlace {
  std::uint32_t mode = 2;
  std::uint64_t owner = 0;
  std::uint64_t prev = 0;
  std::uint64_t next = 0;
  bool linked = true;
  std::uint64_t dictionary = 0;  // the extension dictionary, 0 for none
};

struct SpaceRecord {
  std::string name{};
  Point3 base{};
  const Block* definition = nullptr;  // null for model and paper space
  const std::vector<Entity>* entities = nullptr;
  std::uint32_t mode = 0;
  std::uint64_t header = 0;
  std::uint64_t block = 0;
  std::uint64_t endBlock = 0;
  std::vector<std::uint64_t> entityHandles{};
  bool hasAttributeDefinitions = false;
};

class ObjectEncoder {
 public:
  ObjectEncoder(const Drawing& drawing, std::uint64_t objectsOffset);

  // Assigns every handle; the header variables can be written after this.
  void assignHandles();
  // Appends every object; objects() and mapEntries() hold the result.
  void writeObjects();

  std::vector<std::uint8_t> headerVariables() const;
  const std::vector<std::uint8_t>& objects() const { return objects_; }
  const std::vector<std::pair<std::uint64_t, std::uint64_t>>& mapEntries() const {
    return mapEntries_;
  }
  void setObjectsOffset(std::uint64_t offset) { objectsOffset_ = offset; }

  // Used by the entity encoders.
  void finish(ObjectBits& bits);
  void entityHeader(ObjectBits& bits, const Entity& entity, const EntityPlace& place);
  std::uint64_t styleHandle(std::string_view name) const;
  // The named dimension style, "Standard" when there is none by that name.
  std::uint64_t dimensionStyleHandle(std::string_view name) const;
  // referrer names who asks ("an INSERT") in the refusal of a missing block.
  std::uint64_t blockHandle(std::string_view name, std::string_view referrer) const;
  // The objects an entity owns after itself: vertices and faces, attributes, the SEQEND closing
  // them, and the dictionaries and filter of a clipped INSERT.
  static std::uint64_t childCount(const Entity& entity);

 private:
  std::uint64_t takeHandle() { return nextHandle_++; }
  struct NamedHandle {
    std::string name;
    std::uint64_t handle = 0;
  };

  std::uint64_t layerHandle(std::string_view name) const;
  std::uint64_t linetypeHandle(std::string_view name) const;
  void writeControl(ObjectType type, std::uint64_t handle,
                    const std::vector<std::uint64_t>& entries,
                    const std::vector<std::uint64_t>& extras);
  void tableHeader(ObjectBits& bits, std::string_view name);
  void tableOwner(ObjectBits& bits, std::uint64_t control);
  void writeLayer(const Layer& layer, std::uint64_t handle);
  void writeLinetype(const Linetype& linetype, std::uint64_t handle);
  void writeStyle(const TextStyle& style, std::uint64_t handle);
  void writeDimensionStyle(const DimensionStyle& style, std::uint64_t handle);
  void writeBlockHeader(const SpaceRecord& space);
  void writeBlockEnds(const SpaceRecord& space);
  void writeSpaceEntities(const SpaceRecord& space);

  const Drawing& drawing_;
  std::uint64_t objectsOffset_;
  std::uint64_t nextHandle_ = 1;
  std::vector<std::uint8_t> objects_{};
  std::vector<std::pair<std::uint64_t, std::uint64_t>> mapEntries_{};

  std::uint64_t blockControl_ = 0, layerControl_ = 0, styleControl_ = 0, linetypeControl_ = 0;
  std::uint64_t viewControl_ = 0, ucsControl_ = 0, vportControl_ = 0, appIdControl_ = 0;
  std::uint64_t dimStyleControl_ = 0, viewportEntityControl_ = 0;
  std::vector<Layer> layers_{};
  std::vector<Linetype> linetypes_{};  // ByLayer, ByBlock, Continuous first
  std::vector<TextStyle> styles_{};
  std::vector<DimensionStyle> dimensionStyles_{};
  std::vector<std::uint64_t> layerHandles_, linetypeHandles_, styleHandles_, dimensionStyleHandles_;
  // By upper-cased name: DWG names compare without regard to case.
  std::unordered_map<std::string, std::uint64_t> layerByName_, linetypeByName_, styleByName_,
      dimensionStyleByName_, blockByName_;
  std::vector<SpaceRecord> spaces_{};
};

// Writes one entity with the objects it owns (vertices, attributes and their end marker).
void encodeEntity(ObjectEncoder& encoder, const Entity& entity, std::uint64_t handle,
                  const EntityPlace& place);

// The handle of the first object after an entity's vertices, faces or attributes and their
// SEQEND: where a clipped INSERT's dictionaries begin.
std::uint64_t sequenceChildren(const Entity& entity);

// A clipped INSERT's extension dictionary, its "ACAD_FILTER" dictionary and the SPATIAL_FILTER,
// at the three handles from first on.
void encodeClipObjects(ObjectEncoder& encoder, const ClipBoundary& clip, std::uint64_t insert,
                       std::uint64_t first);

}  // namespace kv::dwg
