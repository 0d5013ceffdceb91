// IMPORTIMAGE in the window: a raster image as a surface whose material shows it, placed at the
// cursor 320 pixels wide with its aspect kept, or mapped onto the one selected closed boundary
// or surface. The drawing keeps the image's path, not its pixels.
#include <cmath>
#include <string>

#include "app/app_window.h"

namespace kv::ui {
namespace {

// Settles from the selection what the image will go onto, then asks for the file, and only then
// changes the drawing. With nothing selected it adds a rectangle of the image's proportions; a
// selected surface gets a changed material; a selected closed path gets a new surface over its
// points. A refusal sets a status text and returns early, while the three successful branches meet
// at the end for redrawing and the journal.
constexpr double kPlacedImageWidthPx = 320.0;
constexpr std::uint32_t kImageMaterialColor = 0xFFFFFF;

SurfaceMaterial imageMaterial(std::string path) {
  SurfaceMaterial material;
  material.kind = kMaterialImage;
  material.color = kImageMaterialColor;
  material.imagePath = std::move(path);
  return material;
}

// The placed width in drawing units: 320 pixels at the view's scale, at least one unit.
double placedImageWidth(double pixelsPerUnit) {
  // The lower bound on the scale prevents a division by zero. At 2 pixels per unit the width is
  // 160 units; at 640 it would be 0.5 and is raised to 1 below.
  double width = kPlacedImageWidthPx / std::max(pixelsPerUnit, 1e-12);
  width = std::max(width, 1.0);
  // A NaN scale passes through both std::max calls, because comparisons with it are false; this
  // test turns it into a width of 1.
  return std::isfinite(width) && width > 1e-12 ? width : 1.0;
}

enum class ImageTarget { kPlace, kSurface, kPath };

}  // namespace

void AppWindow::importImage() {
  ImageTarget target = ImageTarget::kPlace;
  std::uint64_t selected = 0;
  // Block instances and imported semantic objects cannot take the image, so having either in the
  // selection rules out all three targets.
  const bool onlyEntities = document.selectedInstances.empty() && document.selectedSemantic.empty();
  if (onlyEntities && document.selectedEntities.size() == 1) {
    selected = document.selectedEntities.front();
    const auto kind = static_cast<EntityKind>(document.store.entityKind(selected));
    if (kind == EntityKind::kSurface) {
      target = ImageTarget::kSurface;
    } else if (kind == EntityKind::kPolyline || kind == EntityKind::kCurve) {
      const std::optional<PathRecord> path = document.store.findPath(selected);
      // Needs the closed flag as well as three points, since fewer enclose no area.
      if (!path || path->closed == 0 || document.store.pathPoints(selected).size() < 3) {
        statusText = "IMPORTIMAGE: selected path must be closed";
        invalidate();
        return;
      }
      target = ImageTarget::kPath;
    } else {
      statusText = "IMPORTIMAGE: selected object is not a closed boundary/surface";
      invalidate();
      return;
    }
  } else if (!onlyEntities || !document.selectedEntities.empty()) {
    // Reached with several entities selected, or with any instance or semantic object. An empty
    // selection skips this branch and keeps kPlace.
    statusText =
        "IMPORTIMAGE: clear selection for direct placement, or select one closed "
        "boundary/surface";
    invalidate();
    return;
  }

  const std::optional<platform::ui::FileChoice> choice =
      host.chooseFileToOpen({"Import Image",
                             {{"Image Files (*.png;*.jpg;*.jpeg;*.bmp;*.tif;*.tiff)",
                               "*.png;*.jpg;*.jpeg;*.bmp;*.tif;*.tiff"}},
                             "",
                             ""});
  // Cancelling the dialog leaves the drawing, the selection and the status text as they were.
  if (!choice) return;
  SurfaceMaterial material = imageMaterial(choice->path);

  if (target == ImageTarget::kPlace) {
    // Only direct placement needs the pixel size, for the aspect; the mapped targets take their
    // shape from the drawing and skip this probe.
    const auto size = renderer.probeImageSize(std::filesystem::u8path(choice->path));
    if (!size) {
      statusText = "IMPORTIMAGE: image decoder could not read dimensions";
      invalidate();
      return;
    }
    const double w = placedImageWidth(viewScale);
    // Both sides count as at least one pixel, so a zero width cannot divide. An image of 800 by
    // 400 pixels placed 160 units wide becomes 160 * 400 / 800 = 80 units high.
    const double h = w * std::max<double>(size->second, 1) / std::max<double>(size->first, 1);
    // The point becomes the rectangle's centre; the view's centre stands in while no cursor
    // position in the drawing is known.
    const Vec2 c = cursorDrawingPointKnown ? cursorDrawingPoint : viewCentre;
    const std::vector<std::vector<Vec2>> outline = {{{c.x - w / 2, c.y - h / 2},
                                                     {c.x + w / 2, c.y - h / 2},
                                                     {c.x + w / 2, c.y + h / 2},
                                                     {c.x - w / 2, c.y + h / 2}}};
    const std::uint64_t id =
        document.store.addSurface(outline, document.defaultEntityStyle(), std::move(material));
    document.clearSelection();
    document.setEntitySelection({id});
    statusText = "Image inserted \u00b7 " + std::to_string(size->first) + "\u00d7" +
                 std::to_string(size->second) + " px \u00b7 aspect preserved";
  } else if (target == ImageTarget::kSurface) {
    // A surface that already has a material keeps its other settings, and only the kind and the
    // path change. Without one, the fresh white material is used whole.
    if (std::optional<SurfaceMaterial> kept = document.store.findSurfaceHatch(selected)) {
      kept->kind = kMaterialImage;
      kept->imagePath = material.imagePath;
      material = std::move(*kept);
    }
    if (!document.store.setSurfaceHatch(selected, material)) {
      statusText = "IMPORTIMAGE: failed to update surface material";
      invalidate();
      return;
    }
    statusText = "Image mapped to surface #" + std::to_string(selected);
  } else {
    EntityStyle style;
    // The new surface takes over the boundary's style, its layer included. The fallback is white
    // on layer 0, with colour and linetype by layer.
    if (const EntityStyle* pathStyle = document.store.entityStyle(selected)) {
      style = *pathStyle;
    } else {
      style.color = 0xFFFFFF;
      style.layerId = 0;
      style.flags = kStyleColorByLayer | kStyleLinetypeByLayer;
      style.linetypeScale = 1.0f;
    }
    const std::span<const Vec2> points = document.store.pathPoints(selected);
    // The points are copied out of the store before addSurface modifies it, so the outline does
    // not depend on the span staying valid.
    const std::vector<std::vector<Vec2>> outline = {{points.begin(), points.end()}};
    const std::uint64_t id = document.store.addSurface(outline, style, std::move(material));
    // The boundary stays selected and the new surface joins it, whereas direct placement selects
    // the new surface alone.
    std::vector<std::uint64_t> selection = document.selectedEntities;
    selection.push_back(id);
    document.setEntitySelection(std::move(selection));
    statusText = "Image mapped to boundary as surface #" + std::to_string(id);
  }
  // Every refusal has returned by now, so only a completed import is journalled. The scene and the
  // drafting aids are invalidated because the drawing's surfaces have changed.
  renderer.invalidateScene();
  draftingAids.invalidate();
  journalCommand(target == ImageTarget::kPlace ? "IMPORTIMAGE direct placement"
                                               : "IMPORTIMAGE mapped surface");
  invalidate();
}

}  // namespace kv::ui
