#include "exchange/threedm/threedm_import.h"

#include <algorithm>
#include <exception>
#include <future>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/store/geometry_store.h"
#include "document/document.h"
#include "exchange/threedm/threedm_bridge.h"
#include "exchange/threedm/threedm_curve_sampler.h"
#include "exchange/threedm/threedm_mesh_topology.h"
#include "exchange/threedm/threedm_proxy_components.h"
#include "exchange/threedm/threedm_view_projection.h"
#include "exchange/threedm/threedm_wires.h"
#include "exchange/threedm/threedm_work_ahead.h"

namespace kv {
namespace {

constexpr std::size_t kCurveBlockIdPrefixLength = 12;

using DefinitionMap = std::unordered_map<std::string, std::uint32_t>;
// Keyed by views of the ids the model holds, which outlives the import: no copy per object.
using ObjectIndex = std::unordered_map<std::string_view, const ThreeDmObject*>;

// What a top-level object becomes. One answer for the room reserved, the work done ahead and
// the import itself, which must meet the curve blocks and meshes in the same order.
enum class RootRole { kNone, kReference, kCurveBlock, kMesh, kGeometry };

RootRole rootRoleOf(const ThreeDmObject& object) {
  const ThreeDmGeometry& geometry = object.geometry;
  if (std::holds_alternative<std::monostate>(geometry) ||
      object.attributes.instanceDefinitionObject) {
    return RootRole::kNone;
  }
  if (std::holds_alternative<ThreeDmInstanceRef>(geometry)) return RootRole::kReference;
  const auto* curve = std::get_if<ThreeDmCurve>(&geometry);
  if (curve && !threeDmPolylinePoints(*curve)) return RootRole::kCurveBlock;
  if (std::holds_alternative<ThreeDmMesh>(geometry)) return RootRole::kMesh;
  return RootRole::kGeometry;
}

// The geometry of the top-level objects of one role, in object order: the curves of the curve
// blocks, the meshes of the mesh proxies.
template <typename Geometry>
std::vector<const Geometry*> rootGeometries(const ThreeDmModel& model, RootRole role) {
  std::vector<const Geometry*> found;
  for (const ThreeDmObject& object : model.objects)
    if (rootRoleOf(object) == role) found.push_back(&std::get<Geometry>(object.geometry));
  return found;
}

// A root mesh's lines, added to a store of their own (the part), and the components of its proxy
// block, one per edge, still being made on another thread while the import works on. The part
// moves behind the document's entities where the import meets the mesh; the entity ids are
// filled in after.
struct MeshAhead {
  GeometryStore part;
  // The lines' ids in the part until it moves, in the document after.
  std::vector<std::uint64_t> ids;
  std::future<std::vector<BlockComponent>> components;
};

// The root meshes in object order, each built while the import is busy with the objects before
// it: the topology, the lines and the proxy's millions of components are most of a large mesh's
// cost. The styles are taken here, before any work starts, so that the work reads nothing but
// the model.
ThreeDmWorkAhead<MeshAhead> meshesAhead(const ThreeDmModel& model, const ThreeDmOptions& options,
                                        const ThreeDmLayerMap& layers) {
  struct MeshWork {
    const ThreeDmObject* object;
    EntityStyle style;
  };
  std::vector<MeshWork> meshes;
  for (const ThreeDmObject& object : model.objects) {
    if (rootRoleOf(object) != RootRole::kMesh) continue;
    EntityStyle style = threeDmEntityStyle(&object.attributes, options, layers);
    style.flags |= kStyleNotShownAlone;
    meshes.push_back({&object, style});
  }
  const std::size_t count = meshes.size();
  return {count, [meshes = std::move(meshes)](std::size_t k) {
            const MeshWork& work = meshes[k];
            const ThreeDmMeshTopology topology =
                buildThreeDmMeshTopology(std::get<ThreeDmMesh>(work.object->geometry));
            MeshAhead ahead;
            // A mesh makes at most one line per edge, so one component per edge is enough.
            ahead.components = std::async(std::launch::async | std::launch::deferred,
                                          [edges = topology.edges.size(), object = work.object] {
                                            return threeDmProxyComponents(edges, object->id);
                                          });
            ahead.ids = addThreeDmMeshEdges(ahead.part, topology, work.style);
            return ahead;
          }};
}

ObjectIndex indexObjects(const ThreeDmModel& model) {
  ObjectIndex byId;
  byId.reserve(model.objects.size());
  for (const ThreeDmObject& object : model.objects) {
    if (!object.id.empty()) byId.try_emplace(object.id, &object);
  }
  return byId;
}

class PlainImport {
 public:
  PlainImport(Document& document, const ThreeDmModel& model, const ThreeDmOptions& options,
              const ThreeDmLayerMap& layers, ThreeDmImportReport& report)
      : document_(document),
        model_(model),
        options_(options),
        layers_(layers),
        report_(report),
        objects_(indexObjects(model)),
        curveSamples_(rootGeometries<ThreeDmCurve>(model, RootRole::kCurveBlock), options),
        meshes_(meshesAhead(model, options, layers)) {}

  bool run(std::string* error) {
    reserveForModel();
    addDefinitions();
    addMembers();
    for (const ThreeDmObject& object : model_.objects)
      addRootObject(object);
    if (report_.proxyObjectCount != 0) {
      report_.addMessage(
          "3D Rhino geometry imported as grouped XY drafting wires; original Z/BRep/mesh "
          "surfaces are NOT retained as native 3D entities.");
    }
    if (report_.unsupportedCount != 0) {
      report_.addMessage(
          "Some Rhino object types could not be converted; consult the import report before "
          "editing.");
    }
    document_.blocks.refreshAllDefinitionBounds(document_);
    document_.clearSelection();
    if (report_.directEntityCount == 0 && report_.instanceCount == 0 &&
        report_.componentEntityCount == 0 && report_.definitionCount == 0) {
      if (error)
        *error = "3DM was read, but no supported root geometry or instance definitions were found";
      return false;
    }
    return true;
  }

 private:
  // Room for what the model announces: its definitions and members, per root curve that is not
  // a polyline a definition, a component, an instance and a sampled path, and per proxy a
  // definition, an instance and at most one component per wire it can give (a mesh: per face
  // side). The component lookup reserves only buckets, so that bound costs little.
  void reserveForModel() {
    std::uint64_t members = 0;
    for (const ThreeDmInstanceDefinition& definition : model_.definitions)
      members += definition.memberIds.size();
    std::uint64_t curveBlocks = 0;
    std::uint64_t otherInstances = 0;
    std::uint64_t proxyWires = 0;
    for (const ThreeDmObject& object : model_.objects) {
      const RootRole role = rootRoleOf(object);
      if (role == RootRole::kCurveBlock) {
        ++curveBlocks;
      } else if (role == RootRole::kReference) {
        ++otherInstances;
      } else if (role != RootRole::kNone && isThreeDmProxyGeometry(object.geometry)) {
        ++otherInstances;
        proxyWires += proxyWireBound(object.geometry);
      }
    }
    BlockTree& blocks = document_.blocks;
    std::uint64_t components = 0;
    for (const BlockDefinition& definition : blocks.definitions())
      components += definition.components.size();
    blocks.reserve(
        blocks.definitions().size() + model_.definitions.size() + curveBlocks + otherInstances,
        components + members + curveBlocks + proxyWires,
        blocks.instances().size() + curveBlocks + otherInstances);
    const std::uint64_t samples =
        static_cast<std::uint64_t>(std::max(kThreeDmMinCurveSamples, options_.curveSamples)) + 1;
    GeometryStore& store = document_.store;
    GeometryStore::ImportCounts room;
    room.entityCapacity = store.entityIndex.size() + curveBlocks;
    room.pathCapacity = store.paths.size() + curveBlocks;
    room.pathPointCapacity = store.pointArena.size() + curveBlocks * samples;
    store.reserveForImport(room);
  }

  // The most wires a proxy geometry gives: a mesh one per face side, a surface its six
  // iso-curves.
  static std::uint64_t proxyWireBound(const ThreeDmGeometry& geometry) {
    if (const auto* mesh = std::get_if<ThreeDmMesh>(&geometry)) {
      std::uint64_t sides = 0;
      for (const auto& face : mesh->faces)
        sides += face[2] == face[3] ? 3 : 4;
      return sides;
    }
    if (const auto* brep = std::get_if<ThreeDmBrep>(&geometry)) return brep->edges.size();
    if (const auto* cloud = std::get_if<ThreeDmPointCloud>(&geometry)) return cloud->points.size();
    if (const auto* form = std::get_if<ThreeDmBrepForm>(&geometry)) return form->edges.size();
    return 6;
  }

  void addDefinitions() {
    for (const ThreeDmInstanceDefinition& definition : model_.definitions) {
      if (definition.id.empty() || definitions_.contains(definition.id)) continue;
      std::string name = definition.name.empty() ? "3DM_BLOCK_" + definition.id : definition.name;
      definitions_[definition.id] =
          document_.blocks.addDefinition(std::move(name), definition.id, Vec2{0.0, 0.0});
      ++report_.definitionCount;
    }
  }

  void addMembers() {
    for (const ThreeDmInstanceDefinition& definition : model_.definitions) {
      const auto found = definitions_.find(definition.id);
      if (found == definitions_.end()) continue;
      const std::uint32_t parent = found->second;
      if (BlockDefinition* record = document_.blocks.findDefinition(parent)) {
        record->components.reserve(record->components.size() + definition.memberIds.size());
      }
      for (const std::string& memberId : definition.memberIds)
        addMember(parent, memberId);
    }
  }

  void addMember(std::uint32_t parent, const std::string& memberId) {
    const auto it = objects_.find(memberId);
    if (it == objects_.end()) {
      ++report_.unsupportedCount;
      report_.addMessage("3DM block member missing from object table: " + memberId);
      return;
    }
    const ThreeDmObject& member = *it->second;
    if (std::holds_alternative<std::monostate>(member.geometry)) {
      ++report_.unsupportedCount;
      return;
    }
    if (const auto* reference = std::get_if<ThreeDmInstanceRef>(&member.geometry)) {
      addNestedReference(parent, memberId, *reference);
      return;
    }
    EntityStyle style = threeDmEntityStyle(&member.attributes, options_, layers_);
    style.flags |= kStyleNotShownAlone;
    const auto ids = addThreeDmGeometry(document_.store, member.geometry, style, options_);
    if (ids.empty()) {
      ++report_.unsupportedCount;
      report_.addMessage("3DM block geometry cannot be represented in the 2D CAD store: " +
                         memberId);
      return;
    }
    if (isThreeDmProxyGeometry(member.geometry)) {
      ++report_.proxyObjectCount;
      report_.proxyEntityCount += ids.size();
    }
    for (std::uint64_t id : ids) {
      if (document_.blocks.addComponent(parent, id, "3DM_OBJECT", memberId) == 0) {
        ++report_.unsupportedCount;
        report_.addMessage("3DM block prototype could not be attached to its definition: " +
                           memberId);
        continue;
      }
      ++report_.memberCount;
      ++report_.componentEntityCount;
    }
  }

  // The definition and XY placement of a reference, or none when it is refused; counts and
  // reports as it goes. scope is "nested" or "root", id the object that holds the reference.
  std::optional<std::pair<std::uint32_t, AffineFunction2D>> resolveReference(
      const ThreeDmInstanceRef& reference, const std::string& scope, const std::string& id) {
    const auto definition = definitions_.find(reference.definitionId);
    if (definition == definitions_.end()) {
      ++report_.rejectedReferenceCount;
      report_.addMessage("3DM " + scope + " block reference has no matching instance definition: " +
                         reference.definitionId);
      return std::nullopt;
    }
    bool planar = false;
    const auto placement = xformToAffine2d(reference.xform, &planar);
    if (!placement) {
      ++report_.rejectedReferenceCount;
      report_.addMessage("3DM " + scope +
                         " block reference has a non-affine/invalid transform: " + id);
      return std::nullopt;
    }
    if (!planar) {
      ++report_.flattenedTransformCount;
      report_.addMessage("3DM " + scope +
                         " block transform contains 3D terms; current 2D block authority "
                         "preserves its XY affine projection: " +
                         id);
    }
    return std::pair{definition->second, *placement};
  }

  void addNestedReference(std::uint32_t parent, const std::string& memberId,
                          const ThreeDmInstanceRef& reference) {
    const auto resolved = resolveReference(reference, "nested", memberId);
    if (!resolved) return;
    const std::uint64_t component =
        document_.blocks.addNestedInsert(parent, resolved->first, resolved->second, memberId);
    if (component == 0) {
      ++report_.rejectedReferenceCount;
      report_.addMessage("3DM nested block edge rejected (cycle or invalid definition): " +
                         memberId);
      return;
    }
    document_.blocks.setComponentTransform3d(component, reference.xform);
    ++report_.memberCount;
  }

  void addRootObject(const ThreeDmObject& object) {
    const RootRole role = rootRoleOf(object);
    if (role == RootRole::kNone) return;
    if (role == RootRole::kReference) {
      addRootReference(object, std::get<ThreeDmInstanceRef>(object.geometry));
      return;
    }
    if (role == RootRole::kCurveBlock) {
      addCurveBlock(object, std::get<ThreeDmCurve>(object.geometry));
      return;
    }
    if (role == RootRole::kMesh) {
      addMesh(object);
      return;
    }
    const bool proxy = isThreeDmProxyGeometry(object.geometry);
    EntityStyle style = threeDmEntityStyle(&object.attributes, options_, layers_);
    if (proxy) style.flags |= kStyleNotShownAlone;
    const auto ids = addThreeDmGeometry(document_.store, object.geometry, style, options_);
    if (ids.empty()) {
      reportUnrepresentable(object);
      return;
    }
    if (!proxy) {
      report_.directEntityCount += ids.size();
      return;
    }
    addProxyBlock(object, ids, threeDmProxyComponents(ids.size(), object.id));
  }

  // The mesh's lines made ahead, moved behind the document's entities: the same entities, ids
  // and change count as adding them here, one by one.
  void addMesh(const ThreeDmObject& object) {
    MeshAhead mesh = meshes_.next();
    if (mesh.ids.empty()) {
      reportUnrepresentable(object);
      return;
    }
    // Moved out of the mesh, so that the part's emptied room goes back at once.
    const std::uint64_t shift = document_.store.appendStore(GeometryStore(std::move(mesh.part)));
    for (std::uint64_t& id : mesh.ids)
      id += shift;
    addProxyBlock(object, mesh.ids, mesh.components.get());
  }

  void reportUnrepresentable(const ThreeDmObject& object) {
    ++report_.unsupportedCount;
    report_.addMessage("3DM model object cannot be represented in the 2D CAD store: " + object.id);
  }

  void addRootReference(const ThreeDmObject& object, const ThreeDmInstanceRef& reference) {
    const auto resolved = resolveReference(reference, "root", object.id);
    if (!resolved) return;
    const std::uint64_t instance =
        document_.blocks.addInstance(resolved->first, resolved->second, 0, 0, object.id);
    document_.blocks.setInstanceTransform3d(instance, reference.xform);
    ++report_.instanceCount;
  }

  void addCurveBlock(const ThreeDmObject& object, const ThreeDmCurve& curve) {
    EntityStyle style = threeDmEntityStyle(&object.attributes, options_, layers_);
    style.flags |= kStyleNotShownAlone;
    const std::uint64_t path =
        addThreeDmCurveSamples(document_.store, curveSamples_.next(), curve.closed, style);
    if (path == 0) {
      ++report_.unsupportedCount;
      return;
    }
    const std::uint32_t definition = document_.blocks.addDefinition(
        "3DM_CURVE_" + object.id.substr(0, kCurveBlockIdPrefixLength), object.id, Vec2{0.0, 0.0});
    if (document_.blocks.addComponent(definition, path, "3DM_CURVE_SOURCE", object.id) == 0 ||
        !placeIdentityInstance(definition, object.id)) {
      ++report_.unsupportedCount;
      return;
    }
    ++report_.componentEntityCount;
    ++report_.curveBlockCount;
    ++report_.instanceCount;
  }

  // components holds at least one per id, which are filled in; the rest are dropped.
  void addProxyBlock(const ThreeDmObject& object, const std::vector<std::uint64_t>& ids,
                     std::vector<BlockComponent> components) {
    ++report_.proxyObjectCount;
    report_.proxyEntityCount += ids.size();
    const std::uint32_t definition =
        document_.blocks.addDefinition("3DM_OBJECT_" + object.id, object.id, Vec2{0.0, 0.0});
    components.resize(ids.size());
    for (std::size_t k = 0; k < ids.size(); ++k)
      components[k].entityId = ids[k];
    const std::size_t added =
        document_.blocks.appendEntityComponents(definition, std::move(components));
    report_.componentEntityCount += added;
    if (added != ids.size()) {
      report_.unsupportedCount += ids.size() - added;
      report_.addMessage("3DM compound geometry block component rejected: " + object.id);
    }
    if (!placeIdentityInstance(definition, object.id)) {
      ++report_.unsupportedCount;
      report_.addMessage("3DM root compound object could not be instanced: " + object.id);
      return;
    }
    ++report_.instanceCount;
  }

  bool placeIdentityInstance(std::uint32_t definition, const std::string& id) {
    try {
      document_.blocks.addInstance(definition, AffineFunction2D{}, 0, 0, id);
      return true;
    } catch (const std::invalid_argument&) {
      return false;
    }
  }

  Document& document_;
  const ThreeDmModel& model_;
  const ThreeDmOptions& options_;
  const ThreeDmLayerMap& layers_;
  ThreeDmImportReport& report_;
  ObjectIndex objects_;
  // Handed out once per curve block, in the order addRootObject meets them.
  ThreeDmCurveSampler curveSamples_;
  // Taken once per root mesh, likewise.
  ThreeDmWorkAhead<MeshAhead> meshes_;
  DefinitionMap definitions_;
};

}  // namespace

ThreeDmLayerMap mergeThreeDmLayers(Document& document, const ThreeDmModel& model) {
  ThreeDmLayerMap map;
  for (const ThreeDmLayer& layer : model.layers) {
    if (layer.index < 0) continue;
    const std::string name =
        layer.name.empty() ? "3DM_LAYER_" + std::to_string(layer.index) : layer.name;
    std::uint32_t id = 0;
    if (const auto existing = document.layers.findIdByName(name)) {
      id = *existing;
    } else if (const auto made = document.layers.ensureLayer(name)) {
      id = *made;
    }
    map[layer.index] = id;
    if (id == 0 && name != "0") continue;
    document.layers.setLayerColor(id, packRgb24(layer.red, layer.green, layer.blue));
    if (id != document.layers.currentLayerId()) document.layers.setLayerOn(id, layer.visible);
  }
  return map;
}

bool importThreeDmModel(Document& document, const ThreeDmModel& model,
                        const ThreeDmOptions& options, ThreeDmImportReport& report,
                        std::string* error) {
  report = ThreeDmImportReport{};
  try {
    const ThreeDmLayerMap layers = mergeThreeDmLayers(document, model);
    if (options.viewMode != 0) {
      return projectThreeDmModel(document, model, options, layers, report, error);
    }
    return PlainImport(document, model, options, layers, report).run(error);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

bool ThreeDmIO::importFile(Document& document, const std::filesystem::path& path,
                           const ThreeDmOptions& options, ThreeDmImportReport* report,
                           std::string* error) {
  ThreeDmModel model;
  if (!readThreeDmFile(path, &model, error)) return false;
  ThreeDmImportReport local;
  return importThreeDmModel(document, model, options, report ? *report : local, error);
}

}  // namespace kv
