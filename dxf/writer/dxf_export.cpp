/*
 * Exports a whole document to a DXF file so that the destination either gets the complete drawing
 * or keeps what it had. The document is first checked and planned, then written to a staged file
 * as header, tables, blocks, entities and objects, then synced, closed and moved over the
 * destination. One handle context and one entity head cache run through all sections, and clip
 * records and images gathered while writing blocks and entities are turned into objects at the
 * end, so the order of the sections is fixed. Errors travel as exceptions inside and become a
 * false result with a message at writeDxfHierarchical. A document with a semantic store is first
 * promoted on a copy.
 */
#include "dxf/writer/dxf_export.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "document/document.h"
#include "dxf/writer/dxf_attrib_writer.h"
#include "dxf/writer/dxf_dimension_blocks.h"
#include "dxf/writer/dxf_entity_head.h"
#include "dxf/writer/dxf_entity_writer.h"
#include "dxf/writer/dxf_group_writer.h"
#include "dxf/writer/dxf_image_writer.h"
#include "dxf/writer/dxf_insert_writer.h"
#include "dxf/writer/dxf_objects.h"
#include "dxf/writer/dxf_tables.h"
#include "dxf/writer/internal/dxf_export_plan.h"
#include "platform/fs/descriptor_output_buffer.h"
#include "platform/fs/exclusive_file.h"
#include "platform/fs/file_descriptor.h"
#include "platform/fs/move_file.h"
#include "platform/fs/sync.h"
#include "xref/xref_registry.h"

namespace kv {

namespace {

// $INSUNITS of millimetres, and $MEASUREMENT of metric linetypes and hatch patterns.
constexpr int kDxfInsunitsMillimetres = 4;
constexpr int kDxfMeasurementMetric = 1;

// New objects sort after every object imported with a handle.
constexpr std::uint64_t kUnhandledOrderBase = std::uint64_t{1} << 62;

// Because the state comes from lstat, kOther covers symbolic links as well as directories and
// devices. All of them are refused, since a rename would replace the link itself and not the file
// it points to.
enum class DestinationState { kAbsent, kRegularFile, kOther };

// lstat, so a link is judged itself; errno kept for a failure other than absence.
bool readDestinationState(const std::filesystem::path& destination, DestinationState& state) {
  struct stat info {};
  if (::lstat(destination.c_str(), &info) == 0) {
    state = S_ISREG(info.st_mode) ? DestinationState::kRegularFile : DestinationState::kOther;
    return true;
  }
  // A missing parent directory gives ENOENT too, so absence here does not mean that the file can
  // be created.
  if (errno != ENOENT) return false;
  state = DestinationState::kAbsent;
  return true;
}

// Zero, negative, infinite and NaN scales all become 1, so the header carries a usable number
// whatever the document holds.
double positiveScaleOrOne(double scale) {
  return std::isfinite(scale) && scale > 0.0 ? scale : 1.0;
}

// Whether a dimension shows the drawing's decimal places, having none of its own.
bool holdsDimensionOfDrawingPrecision(const Document& document) {
  for (const DimensionRecord& dimension : document.store.dimensions) {
    // Dimensions that are no longer alive are skipped. A negative precision marks a dimension
    // without places of its own.
    if (dimension.alive != 0 && dimension.metadata.precision < 0) return true;
  }
  return false;
}

void writeHeader(std::ostream& out, const Document& document) {
  writeDxfGroup(out, 0, "SECTION");
  writeDxfGroup(out, 2, "HEADER");
  writeDxfGroup(out, 9, "$ACADVER");
  writeDxfGroup(out, 1, "AC1032");
  writeDxfGroup(out, 9, "$LTSCALE");
  writeDxfReal(out, 40, positiveScaleOrOne(document.ltScale));
  writeDxfGroup(out, 9, "$CELTSCALE");
  writeDxfReal(out, 40, positiveScaleOrOne(document.celtScale));
  // Points drawn otherwise than as dots of the default size say how; a reader without the
  // variables draws them as dots.
  if (document.pointDisplay != PointDisplay{}) {
    writeDxfGroup(out, 9, "$PDMODE");
    writeDxfInt(out, 70, document.pointDisplay.mode);
    writeDxfGroup(out, 9, "$PDSIZE");
    // A size that is not finite is written as 0, which stands for the default size.
    writeDxfReal(out, 40,
                 std::isfinite(document.pointDisplay.size) ? document.pointDisplay.size : 0.0);
  }
  // A style that sets no decimal places takes $DIMDEC, so a dimension without places of its own
  // reads back showing the drawing's.
  if (holdsDimensionOfDrawingPrecision(document)) {
    writeDxfGroup(out, 9, "$DIMDEC");
    writeDxfInt(out, 70, document.dimStyle.precision);
  }
  // Every length of a document is in millimetres; without saying so, another program reading
  // the file in its own units would scale the drawing.
  writeDxfGroup(out, 9, "$INSUNITS");
  writeDxfInt(out, 70, kDxfInsunitsMillimetres);
  writeDxfGroup(out, 9, "$MEASUREMENT");
  writeDxfInt(out, 70, kDxfMeasurementMetric);
  writeDxfGroup(out, 0, "ENDSEC");
}

// Each boundary takes a fresh handle from the context, so the order of these calls decides the
// numbering.
void writeBlockEnd(std::ostream& out, DxfHandleContext& context, const std::string& owner) {
  writeDxfBlockBoundaryHead(out, "ENDBLK", "AcDbBlockEnd", context.nextHandle(), owner);
}

// The name appears in both group 2 and group 3. The path in group 1 is empty except for external
// references.
void writeBlockBegin(std::ostream& out, DxfHandleContext& context, const std::string& owner,
                     const std::string& name, int flags, Vec2 base, double baseZ,
                     const std::string& path) {
  writeDxfBlockBoundaryHead(out, "BLOCK", "AcDbBlockBegin", context.nextHandle(), owner);
  writeDxfGroup(out, 2, name);
  writeDxfInt(out, 70, flags);
  writeDxfReal(out, 10, base.x);
  writeDxfReal(out, 20, base.y);
  writeDxfReal(out, 30, baseZ);
  writeDxfGroup(out, 3, name);
  writeDxfGroup(out, 1, path);
}

// Writes the BLOCKS and ENTITIES sections over state shared by reference. cache.ownerHandle and
// cache.paperSpace describe the block being filled and go into the entity heads, so they must be
// set before each body. Inserts add to clipRecords, which the objects section reads afterwards.
struct SectionWriter {
  std::ostream& out;
  const Document& document;
  DxfHandleContext& context;
  DxfEntityHeadCache& cache;
  std::vector<DxfClipRecord>& clipRecords;

  void writeDefinitionBody(const BlockDefinition& definition) {
    // An external reference keeps its content in the referenced file, so its block stays empty.
    if (definition.externalReference) return;
    const GeometryStore& store = document.store;
    // A definition without components is a plain list of entities. Otherwise the components alone
    // are written, in their own order, with entities and nested inserts mixed.
    if (definition.components.empty()) {
      for (const std::uint64_t member : definition.memberEntityIds) {
        // A missing member stops the export, because skipping it would drop part of the block
        // unnoticed.
        if (!store.containsEntity(member)) throw std::runtime_error("BLOCK member is missing");
        writeDxfEntity(out, document, member, store.entityStyleOrDefault(member), cache, {});
      }
      return;
    }
    for (const BlockComponent& component : definition.components) {
      if (component.kind == kBlockComponentEntity) {
        // A component with an attribute tag makes its text come out as ATTDEF.
        writeDxfEntity(out, document, component.entityId,
                       store.entityStyleOrDefault(component.entityId), cache,
                       component.attributeTag);
        continue;
      }
      const BlockDefinition* child = document.blocks.findDefinition(component.definitionId);
      if (child == nullptr) throw std::runtime_error("Nested BLOCK definition missing");
      writeDxfInsert(out, *child, component.placement, component.insertStyle, cache,
                     &component.clip, &clipRecords, component.attributeValues,
                     component.textSource);
      // Attribute values have to come straight after their INSERT, as a reader ties them to the
      // insert before them.
      writeDxfAttribs(out, *child, document, component.placement, component.attributeValues, cache);
    }
  }

  void writeBlocks(const internal::DxfExportPlan& plan) {
    writeDxfGroup(out, 0, "SECTION");
    writeDxfGroup(out, 2, "BLOCKS");
    const std::string& model = context.modelSpaceHandle();
    // The model space block stays empty, since its content goes into the ENTITIES section.
    writeBlockBegin(out, context, model, "*Model_Space", 0, {}, 0.0, "");
    writeBlockEnd(out, context, model);
    const std::string& paper = context.paperSpaceHandle();
    writeBlockBegin(out, context, paper, "*Paper_Space", 0, {}, 0.0, "");
    // The active layout's content is written inside the *Paper_Space block itself. The other
    // layouts appear below as blocks of their own.
    if (plan.paperSpace) {
      cache.ownerHandle = paper;
      cache.paperSpace = true;
      writeDefinitionBody(*plan.paperSpace);
      cache.paperSpace = false;
    }
    writeBlockEnd(out, context, paper);
    writeDxfDimensionBlocks(out, document, cache, context);
    for (const BlockDefinition& definition : plan.definitions) {
      const std::string& owner = context.definitionHandle(definition.id);
      cache.ownerHandle = owner;
      // Layout definitions mark their entities as paper space, ordinary blocks do not. The flag is
      // set anew for each definition, so it does not carry over from one to the next.
      cache.paperSpace = plan.layoutIds.contains(definition.id);
      // Flag 4 marks an attached external reference and 8 an overlaid one. Ordinary blocks have 0.
      const int flags = definition.externalReference ? (definition.overlay ? 8 : 4) : 0;
      writeBlockBegin(out, context, owner, definition.name, flags, definition.basePoint,
                      definition.baseZ,
                      definition.externalReference ? definition.referencePath : std::string());
      writeDefinitionBody(definition);
      writeBlockEnd(out, context, owner);
    }
    // The last definition may have been a layout, and the entities that follow belong to model
    // space.
    cache.paperSpace = false;
    writeDxfGroup(out, 0, "ENDSEC");
  }

  // An external reference placed through the registry keeps the placement's style.
  EntityStyle insertStyle(const BlockInstance& instance, const BlockDefinition& definition) {
    EntityStyle style = instance.insertStyle;
    // Only an external reference with a handle is looked up in the registry. Everything else keeps
    // the instance's own style.
    if (!definition.externalReference || instance.handle.empty()) return style;
    const XrefPlacement* placement = document.xrefAssetForInstance(instance.instanceId);
    if (placement == nullptr) return style;
    style.layerId = static_cast<std::int32_t>(placement->layerId);
    style.color = placement->color;
    style.plotColorIndex = 0;
    // The flags are rebuilt from the placement, and only the instance's invisibility survives. A
    // hidden reference therefore stays hidden, whatever its placement says about colour and
    // linetype.
    style.flags = static_cast<std::uint16_t>(
        (placement->colorByLayer ? kStyleColorByLayer : 0) |
        (placement->linetypeByLayer ? kStyleLinetypeByLayer : 0) | (style.flags & kStyleInvisible));
    if (!placement->linetypeByLayer) style.linetypeCode = placement->linetypeId;
    style.linetypeScale = static_cast<float>(placement->linetypeScale);
    return style;
  }

  void writeInsert(const BlockInstance& instance) {
    const BlockDefinition* definition = document.blocks.findDefinition(instance.definitionId);
    if (definition == nullptr) throw std::runtime_error("INSERT has missing definition");
    // The clip is looked up for this instance, whereas a nested component in writeDefinitionBody
    // brings its own.
    const XclipBoundary clip = document.xclipForInstance(instance);
    writeDxfInsert(out, *definition, instance.placement, insertStyle(instance, *definition), cache,
                   &clip, &clipRecords, instance.attributeValues, instance.textSource);
    writeDxfAttribs(out, *definition, document, instance.placement, instance.attributeValues,
                    cache);
  }

  // Writes what stands directly in model space. Entities and block instances are gathered into one
  // list and sorted together, so the two kinds interleave as their handles demand.
  void writeEntities(const std::unordered_set<std::uint64_t>& members) {
    writeDxfGroup(out, 0, "SECTION");
    writeDxfGroup(out, 2, "ENTITIES");
    cache.ownerHandle = context.modelSpaceHandle();
    // Objects keep the order of the handles of the drawing they came from, new ones after.
    struct Job {
      std::uint64_t key;
      std::uint64_t entityId;
      const BlockInstance* instance;
    };
    std::vector<Job> jobs;
    const GeometryStore& store = document.store;
    for (const std::uint64_t id : dxfEntityIds(store)) {
      // Entities in this set are not written a second time here, since blocks already contain
      // them.
      if (members.contains(id)) continue;
      if (store.entityStyleOrDefault(id).flags & kStyleNotShownAlone) continue;
      jobs.push_back({store.entityHandle(id), id, nullptr});
    }
    for (const BlockInstance& instance : document.blocks.instances()) {
      // An instance with a parent is part of that parent's block and comes out through its
      // definition.
      if (instance.parentInstanceId != 0) continue;
      // An instance without a handle gets 2^62 plus its sequence. Sequence 5 thus sorts before
      // sequence 6, and both after any handle below 2^62.
      const std::uint64_t key = instance.sourceHandle != 0
                                    ? instance.sourceHandle
                                    : instance.sequence + kUnhandledOrderBase;
      jobs.push_back({key, 0, &instance});
    }
    // The sort is stable, so equal keys keep the order of gathering, with entities before
    // instances.
    std::stable_sort(jobs.begin(), jobs.end(),
                     [](const Job& a, const Job& b) { return a.key < b.key; });
    for (const Job& job : jobs) {
      if (job.instance) {
        writeInsert(*job.instance);
        continue;
      }
      writeDxfEntity(out, document, job.entityId, store.entityStyleOrDefault(job.entityId), cache,
                     {});
    }
    writeDxfGroup(out, 0, "ENDSEC");
  }
};

// Model space's LAYOUT, then every paper-space layout's in tab order.
std::vector<DxfLayoutObject> layoutObjects(const internal::DxfExportPlan& plan,
                                           const DxfHandleContext& context) {
  std::vector<DxfLayoutObject> layouts{{"Model", 0, context.modelSpaceHandle()}};
  for (const internal::DxfLayoutPlan& layout : plan.layouts) {
    // The active layout points at the *Paper_Space block, where writeBlocks put its content. Each
    // other layout points at its own definition block.
    layouts.push_back({layout.name, layout.tabOrder,
                       layout.active ? context.paperSpaceHandle()
                                     : context.definitionHandle(layout.definitionId)});
  }
  return layouts;
}

// Writes all sections in the order their data depends on. Handles for definitions, dimension
// blocks and further layouts are assigned before the tables, and the tables yield the dimension
// style snapshots that the entity writers need. The cache keeps addresses of locals, which live
// until the last section is done.
void writeDrawing(std::ostream& out, const Document& document,
                  const internal::DxfExportPlan& plan) {
  writeHeader(out, document);
  DxfHandleContext context(plan.definitions);
  context.assignDimensionBlockHandles(document);
  std::vector<std::uint32_t> furtherLayouts;
  // The active layout is left out because it uses the paper space handle.
  for (const internal::DxfLayoutPlan& layout : plan.layouts)
    if (!layout.active) furtherLayouts.push_back(layout.definitionId);
  context.assignLayoutHandles(furtherLayouts);
  const DxfDimStyleSnapshots dimStyles = writeDxfTables(
      out, document.layers.records(), plan.definitions, document, &context, document.dimStyleTable);
  DxfEntityHeadCache cache(&context, &document.layers);
  cache.dimStyles = &dimStyles;
  DxfImageObjects images;
  cache.images = &images;
  std::vector<DxfClipRecord> clipRecords;
  SectionWriter sections{out, document, context, cache, clipRecords};
  sections.writeBlocks(plan);
  sections.writeEntities(plan.members);
  // This has to follow both sections, as clipRecords and images are complete only then.
  writeDxfObjects(out, context, layoutObjects(plan, context), clipRecords, images);
  writeDxfGroup(out, 0, "EOF");
}

}  // namespace

void checkDxfDestination(const std::filesystem::path& destination) {
  // A path that ends in a separator names no file and is refused like an empty one.
  if (destination.empty() || !destination.has_filename())
    throw std::runtime_error("DXF destination is empty");
  DestinationState state{};
  if (!readDestinationState(destination, state))
    throw std::runtime_error(std::string("DXF destination stat failed: ") + std::strerror(errno));
  if (state == DestinationState::kOther)
    throw std::runtime_error("DXF destination is not a regular file");
}

// Moves the finished file over the destination. The destination is examined once more, because
// writing takes time and something else may have appeared there since the first check. On success
// the guard is cleared, as the staged path no longer exists.
void publishDxfAtomically(DxfStagedOutput& output) {
  DestinationState state{};
  if (!readDestinationState(output.destination, state)) {
    throw std::runtime_error(std::string("DXF destination recheck failed: ") +
                             std::strerror(errno));
  }
  if (state == DestinationState::kOther)
    throw std::runtime_error("DXF destination changed during export");
  if (!platform::moveDurably(output.staged.path(), output.destination,
                             platform::MoveMode::kReplaceExisting)) {
    // errno is saved first, since the exists call below may overwrite it.
    const int code = errno;
    // A rename that took place leaves nothing behind to remove.
    if (!std::filesystem::exists(output.staged.path())) output.staged.clear();
    throw std::runtime_error("DXF atomic publish failed (errno " + std::to_string(code) + ")");
  }
  output.staged.clear();
}

// Runs the export from check to publication and reports failure through the return value and the
// optional error text. Until the final move the destination is not touched, so a failure while
// writing leaves an existing file as it was.
bool writeDxfHierarchical(const Document& document, const std::filesystem::path& destination,
                          std::string* error) {
  try {
    // Planning comes first, so a document that cannot be exported is refused before anything is
    // created on disk.
    const internal::DxfExportPlan plan = internal::validateDxfExport(document);
    // A refused destination creates nothing, so it is judged before the staged file exists.
    checkDxfDestination(destination);
    std::filesystem::path stagedPath;
    platform::FileDescriptor file;
    if (!createStagedOutputFile(destination, ".dxf.tmp", &stagedPath, &file))
      throw std::runtime_error("cannot create hierarchy-preserving DXF");
    // From here the guard owns the staged path, so a later throw does not leave that file to the
    // caller.
    DxfStagedOutput output{destination, StagedFileGuard(std::move(stagedPath))};
    {
      // The inner scope ends the stream and its buffer before the descriptor they write through is
      // closed.
      platform::DescriptorOutputBuffer buffer(file.get());
      std::ostream out(&buffer);
      writeDrawing(out, document, plan);
      out.flush();
      // Stream errors are only remembered, not thrown, so one test after the flush catches a
      // failed write anywhere in the drawing. The sync comes before the move, so that the new name
      // does not stand for data that has not reached the disk.
      if (!out || !platform::syncDescriptor(file.get()))
        throw std::runtime_error("DXF hierarchy write failed");
    }
    platform::applyDefaultFileMode(file.get());
    // Closing can still report a write error, so it is checked before the file is published.
    if (!file.close()) throw std::runtime_error("DXF hierarchy close failed");
    publishDxfAtomically(output);
    return true;
  } catch (const std::exception& failure) {
    if (error) *error = failure.what();
    return false;
  }
}

bool exportDxfPromoting(const Document& document, const std::filesystem::path& destination,
                        std::string* error, const DwgGraphPromotion& promote) {
  // Without a semantic store there is nothing to promote, and the copy is saved.
  if (!document.semanticStore) return writeDxfHierarchical(document, destination, error);
  // The caller's document never changes: the promotion works on a copy.
  Document copy(document);
  try {
    // When the promotion returns false, the error text is whatever it wrote itself. Only an
    // exception has its message filled in here.
    if (!promote(copy, error)) return false;
  } catch (const std::exception& failure) {
    if (error) *error = failure.what();
    return false;
  }
  return writeDxfHierarchical(copy, destination, error);
}

bool Document::exportDxf(const std::filesystem::path& destination, std::string* error) const {
  return exportDxfPromoting(*this, destination, error, [](Document& copy, std::string* reason) {
    return copy.promoteDwgSemanticGraph(reason, {});
  });
}

}  // namespace kv
