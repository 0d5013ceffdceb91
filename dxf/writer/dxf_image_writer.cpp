/*
 * Writes a surface that shows a picture as an IMAGE entity, and afterwards the objects that entity
 * points to. writeDxfImage draws the handles and gathers definitions and reactors in cache.images;
 * writeDxfImageObjects turns that collection into a dictionary, one IMAGEDEF per file and one
 * IMAGEDEF_REACTOR per image. The objects must therefore be written after the last image, or an
 * entity would name handles that no object has.
 */
#include "dxf/writer/dxf_image_writer.h"

#include <cmath>
#include <optional>
#include <span>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/image_source.h"
#include "core/store/geometry_store.h"
#include "dxf/writer/dxf_entity_head.h"
#include "dxf/writer/dxf_group_writer.h"
#include "platform/paths/windows_path.h"

namespace kv {
namespace {

// IMAGE display flags: shown, shown when not aligned with the screen, clipped.
constexpr int kShowImage = 1 | 2;
constexpr int kUseClipBoundary = 4;

// Images of the same file share one definition, matched by the exact path string; the width and
// height come from the first image that used it. The dictionary's handle is drawn together with
// the first definition, so an export without images uses none.
std::size_t definitionIndex(DxfImageObjects& objects, DxfHandleContext& handles,
                            const std::string& file, const ImageFrame& frame) {
  for (std::size_t i = 0; i < objects.definitions.size(); ++i)
    if (objects.definitions[i].file == file) return i;
  if (objects.dictionaryHandle.empty()) objects.dictionaryHandle = handles.nextHandle();
  objects.definitions.push_back({handles.nextHandle(), file, frame.width, frame.height, {}});
  return objects.definitions.size() - 1;
}

// The three parts use codes 10 apart: code 11 writes groups 11, 21 and 31, the last as zero.
void writeVector(std::ostream& out, int code, Vec2 v) {
  writeDxfReal(out, code, v.x);
  writeDxfReal(out, code + 10, v.y);
  writeDxfReal(out, code + 20, 0.0);
}

// The image's name in the dictionary: its file's name without folder or extension, numbered.
std::string dictionaryName(const std::string& file, std::size_t index) {
  const platform::RecordedPath path = platform::splitRecordedPath(file);
  std::string name = path.elements.empty() ? std::string() : path.elements.back();
  // Without a dot, rfind gives npos and the whole name stays; a name such as ".png" becomes empty
  // and falls back to IMAGE. The number keeps equal names from different folders apart: "a.png" at
  // index 0 gives "a_1", and another "a.png" at index 1 gives "a_2".
  name = name.substr(0, name.rfind('.'));
  return (name.empty() ? std::string("IMAGE") : name) + "_" + std::to_string(index + 1);
}

}  // namespace

// Every refusal comes before the first handle is drawn and the first group is written, so a false
// return leaves the stream and the image collection as they were.
bool writeDxfImage(std::ostream& out, const GeometryStore& store, std::uint64_t id,
                   const CadEntitySource& source, const EntityStyle& style,
                   DxfEntityHeadCache& cache) {
  const SurfaceMaterial* material = store.surfaceHatch(id);
  if (material == nullptr || material->imagePath.empty() || cache.context == nullptr ||
      cache.images == nullptr || store.surfaceLoopCount(id) != 1)
    return false;
  const std::optional<ImageFrame> frame = imageFrameOf(&source);
  if (!frame) return false;
  std::vector<Vec2> pixels;
  for (const Vec2& point : store.surfaceLoopPoints(id, 0)) {
    // The loop is stored in world coordinates while the clip is written in pixels; one point that
    // cannot be converted refuses the whole image.
    const std::optional<Vec2> pixel = imageWorldToPixel(*frame, point);
    if (!pixel) return false;
    pixels.push_back(*pixel);
  }
  if (pixels.size() < 3) return false;

  DxfImageObjects& objects = *cache.images;
  // Both handles are drawn before any output because the records refer to each other: the entity
  // names its reactor, and the reactor names the entity.
  const std::string handle = cache.context->nextHandle();
  const std::string reactor = cache.context->nextHandle();
  // The reference points into a vector that definitionIndex may grow, so it must not be kept
  // across another call that adds a file.
  DxfImageObjects::Definition& definition =
      objects.definitions[definitionIndex(objects, *cache.context, material->imagePath, *frame)];
  definition.reactors.push_back(reactor);
  objects.reactors.push_back({reactor, handle});

  const bool whole = isWholeImage(*frame, pixels);
  writeDxfGroup(out, 0, "IMAGE");
  writeDxfGroup(out, 5, handle);
  writeDxfEntityHead(cache, out, style, true);
  writeDxfGroup(out, 100, "AcDbRasterImage");
  writeDxfInt(out, 90, 0);
  writeVector(out, 10, frame->insertion);
  writeVector(out, 11, frame->u);
  writeVector(out, 12, frame->v);
  writeDxfReal(out, 13, frame->width);
  writeDxfReal(out, 23, frame->height);
  writeDxfGroup(out, 340, definition.handle);
  // A clipped image gets flags 3 | 4 = 7 and a 1 in group 280; a whole one gets 3 and 0.
  writeDxfInt(out, 70, whole ? kShowImage : kShowImage | kUseClipBoundary);
  writeDxfInt(out, 280, whole ? 0 : 1);
  writeDxfInt(out, 281, 50);
  writeDxfInt(out, 282, 50);
  writeDxfInt(out, 283, 0);
  writeDxfGroup(out, 360, reactor);
  // A whole picture is the rectangle of two corners; a clip the closed polygon of its corners.
  if (whole) {
    writeDxfInt(out, 71, 1);
    writeDxfInt(out, 91, 2);
    // Corners 0 and 2 are opposite each other in the rectangle that isWholeImage accepted.
    for (const Vec2& corner : {pixels[0], pixels[2]}) {
      writeDxfReal(out, 14, corner.x);
      writeDxfReal(out, 24, corner.y);
    }
  } else {
    writeDxfInt(out, 71, 2);
    // The first corner is repeated to close the polygon. Four corners give a count of 5, and the
    // modulo takes i = 4 back to corner 0; count and loop must change together.
    writeDxfInt(out, 91, static_cast<std::int64_t>(pixels.size() + 1));
    for (std::size_t i = 0; i <= pixels.size(); ++i) {
      writeDxfReal(out, 14, pixels[i % pixels.size()].x);
      writeDxfReal(out, 24, pixels[i % pixels.size()].y);
    }
  }
  writeDxfInt(out, 290, 0);
  return true;
}

void writeDxfImageObjects(std::ostream& out, const DxfImageObjects& objects,
                          const std::string& rootDictionary) {
  // With no definitions the dictionary never got a handle, so nothing may be written.
  if (objects.definitions.empty()) return;
  writeDxfGroup(out, 0, "DICTIONARY");
  writeDxfGroup(out, 5, objects.dictionaryHandle);
  writeDxfGroup(out, 330, rootDictionary);
  writeDxfGroup(out, 100, "AcDbDictionary");
  writeDxfInt(out, 281, 1);
  for (std::size_t i = 0; i < objects.definitions.size(); ++i) {
    // The position in the list is part of the name, so the order of definitions decides the
    // dictionary keys.
    writeDxfGroup(out, 3, dictionaryName(objects.definitions[i].file, i));
    writeDxfGroup(out, 350, objects.definitions[i].handle);
  }
  for (const DxfImageObjects::Definition& definition : objects.definitions) {
    writeDxfGroup(out, 0, "IMAGEDEF");
    writeDxfGroup(out, 5, definition.handle);
    writeDxfGroup(out, 102, "{ACAD_REACTORS");
    writeDxfGroup(out, 330, objects.dictionaryHandle);
    // Lists the reactor of every image that uses this file, after the dictionary itself.
    for (const std::string& reactor : definition.reactors)
      writeDxfGroup(out, 330, reactor);
    writeDxfGroup(out, 102, "}");
    writeDxfGroup(out, 330, objects.dictionaryHandle);
    writeDxfGroup(out, 100, "AcDbRasterImageDef");
    writeDxfInt(out, 90, 0);
    writeDxfGroup(out, 1, definition.file);
    writeDxfReal(out, 10, definition.width);
    writeDxfReal(out, 20, definition.height);
    writeDxfReal(out, 11, 1.0);
    writeDxfReal(out, 21, 1.0);
    writeDxfInt(out, 280, 1);
    writeDxfInt(out, 281, 0);
  }
  for (const DxfImageObjects::Reactor& reactor : objects.reactors) {
    writeDxfGroup(out, 0, "IMAGEDEF_REACTOR");
    writeDxfGroup(out, 5, reactor.handle);
    // The image's handle is written twice, here as the owner and again after the subclass marker.
    writeDxfGroup(out, 330, reactor.image);
    writeDxfGroup(out, 100, "AcDbRasterImageDefReactor");
    writeDxfInt(out, 90, 2);
    writeDxfGroup(out, 330, reactor.image);
  }
}

}  // namespace kv
