// The painter's images: decoded image files, CAD raster previews and the twilight wash.
#include <algorithm>
#include <array>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "platform/image/image_file.h"
#include "render/view/ui_renderer.h"

namespace kv::ui {
namespace {

// The dusk tint: lilac at the top-left corner, rose at the bottom-right.
constexpr platform::CanvasColor kTwilightStart{0.8509804, 0.7843137, 0.9490196, 1.0};
constexpr platform::CanvasColor kTwilightEnd{0.9490196, 0.6392157, 0.6078431, 1.0};
constexpr double kTwilightMaxAlpha = 0.14;
// Below this intensity the wash is not drawn at all.
constexpr double kTwilightMinIntensity = 0.0001;

// The byte count must match exactly, four bytes a pixel. The block averaging indexes the pixels
// without further checks, and the non-zero sides let drawRasterPreview divide by them.
bool hasAllPixels(const CadRasterPreview& preview) {
  // 32-bit sides cannot overflow the 64-bit product.
  return preview.width >= 1 && preview.height >= 1 &&
         preview.pixels.size() == std::size_t{preview.width} * preview.height * 4;
}

bool isDrawablePreview(const CadRasterPreview& preview) {
  return preview.width <= kMaxPreviewSide && preview.height <= kMaxPreviewSide &&
         hasAllPixels(preview);
}

// A preview larger than kMaxPreviewSide on a side, averaged over square blocks of pixels into
// a copy that fits; premultiplied pixels average correctly.
std::unique_ptr<platform::CanvasBitmap> shrunkBitmap(const CadRasterPreview& preview) {
  const std::uint32_t longer = std::max(preview.width, preview.height);
  // Rounded up, so the longer side always fits: one pixel over the limit already gives blocks of
  // 2.
  const std::uint32_t block = (longer + kMaxPreviewSide - 1) / kMaxPreviewSide;
  // Rounding up keeps the partial blocks at the right and bottom edges: 5 pixels in blocks of 2
  // give 3 columns, the last averaging a single source column.
  const std::uint32_t width = (preview.width + block - 1) / block;
  const std::uint32_t height = (preview.height + block - 1) / block;
  std::vector<std::byte> pixels(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::array<std::uint64_t, 4> sum{};
      std::uint64_t count = 0;
      // The bounds stop at the preview's edge, so an edge block averages only the pixels it has.
      // Each block starts inside the preview, which keeps count at 1 or more for the division
      // below.
      for (std::uint32_t sy = y * block; sy < std::min((y + 1) * block, preview.height); ++sy) {
        for (std::uint32_t sx = x * block; sx < std::min((x + 1) * block, preview.width); ++sx) {
          const std::byte* p = preview.pixels.data() + (std::size_t{sy} * preview.width + sx) * 4;
          for (std::size_t c = 0; c < 4; ++c)
            sum[c] += std::to_integer<std::uint64_t>(p[c]);
          ++count;
        }
      }
      std::byte* out = pixels.data() + (std::size_t{y} * width + x) * 4;
      // Adding half the count rounds to nearest: a sum of 7 over 4 pixels gives (7 + 2) / 4 = 2,
      // where plain division would give 1.
      for (std::size_t c = 0; c < 4; ++c)
        out[c] = static_cast<std::byte>((sum[c] + count / 2) / count);
    }
  }
  return platform::CanvasBitmap::fromPremultipliedBgra(pixels, static_cast<int>(width),
                                                       static_cast<int>(height));
}

}  // namespace

// Returns a bitmap the cache owns, so the pointer is good only until the cache is next cleared,
// which a later call with another preview may do. Null without a target, even for a preview
// already cached.
const platform::CanvasBitmap* UiRenderer::previewBitmap(
    const std::shared_ptr<const CadRasterPreview>& preview) {
  if (!target() || !preview || !hasAllPixels(*preview)) return nullptr;
  if (const auto found = previews_.find(preview.get()); found != previews_.end())
    return found->second.bitmap.get();
  // A full cache is dropped whole rather than entry by entry, and before the new bitmap is built,
  // so it is emptied even if that build fails.
  if (previews_.size() >= kMaxCachedPreviews) previews_.clear();
  std::unique_ptr<platform::CanvasBitmap> bitmap =
      isDrawablePreview(*preview) ? platform::CanvasBitmap::fromPremultipliedBgra(
                                        preview->pixels, static_cast<int>(preview->width),
                                        static_cast<int>(preview->height))
                                  : shrunkBitmap(*preview);
  // A failure is not remembered; the next call tries again.
  if (!bitmap) return nullptr;
  return previews_.emplace(preview.get(), PreviewEntry{preview, std::move(bitmap)})
      .first->second.bitmap.get();
}

// Decoded once per path: a later call returns the stored bitmap without reading the file again, so
// a change on disk does not show while the entry stays. Failed decodes are not stored and are
// retried.
std::shared_ptr<const platform::CanvasBitmap> UiRenderer::imageBitmap(
    const std::filesystem::path& path) {
  if (path.empty() || !target()) return nullptr;
  const std::string key = path.string();
  if (const auto found = images_.find(key); found != images_.end()) return found->second;
  const std::optional<platform::DecodedImage> image = platform::decodeImageFile(path);
  if (!image) return nullptr;
  std::shared_ptr<const platform::CanvasBitmap> bitmap =
      platform::CanvasBitmap::fromPremultipliedBgra(image->bgraPremultiplied,
                                                    static_cast<int>(image->width),
                                                    static_cast<int>(image->height));
  if (!bitmap) return nullptr;
  images_.emplace(key, bitmap);
  return bitmap;
}

// Needs no target and leaves the bitmap cache alone.
std::optional<std::pair<std::uint32_t, std::uint32_t>> UiRenderer::probeImageSize(
    const std::filesystem::path& path) const {
  return platform::probeImageFile(path);
}

void UiRenderer::drawRasterPreview(const platform::CanvasRect& rect,
                                   const std::shared_ptr<const CadRasterPreview>& preview) {
  platform::ImageCanvas* canvas = target();
  // Oversized previews are refused here, before previewBitmap could shrink them.
  if (!canvas || !preview || !isDrawablePreview(*preview)) return;
  const platform::CanvasBitmap* bitmap = previewBitmap(preview);
  if (!bitmap) return;
  const float width = rect.width();
  const float height = rect.height();
  if (!(width > 0.0f) || !(height > 0.0f)) return;
  // The smaller ratio fits the whole preview and keeps its proportions: 200 x 100 in a 100 x 100
  // rect gives 0.5, drawn 100 x 50 with 25 left free above and below.
  const float scale = std::min(height / static_cast<float>(preview->height),
                               width / static_cast<float>(preview->width));
  const float drawnWidth = scale * static_cast<float>(preview->width);
  const float drawnHeight = scale * static_cast<float>(preview->height);
  const float left = rect.left + (width - drawnWidth) / 2.0f;
  const float top = rect.top + (height - drawnHeight) / 2.0f;
  canvas->pushAxisAlignedClip(rect);
  canvas->drawBitmap(*bitmap, {left, top, left + drawnWidth, top + drawnHeight}, 1.0);
  canvas->popClip();
}

void UiRenderer::drawTwilightWash(const platform::CanvasRect& rect) {
  platform::ImageCanvas* canvas = target();
  // The negated comparison also refuses a NaN intensity, which the clamp below would pass through.
  if (!canvas || twilightEnabled == 0 || !(twilightIntensity > kTwilightMinIntensity)) return;
  const double alpha = kTwilightMaxAlpha * std::clamp(twilightIntensity, 0.0, 1.0);
  platform::CanvasColor start = kTwilightStart;
  platform::CanvasColor end = kTwilightEnd;
  // The constants' opaque alpha is replaced in both copies, so only the hue varies across the
  // wash. An intensity of 0.5 gives 0.07.
  start.alpha = end.alpha = alpha;
  const std::array<platform::GradientStop, 2> stops{{{0.0, start}, {1.0, end}}};
  canvas->fillLinearGradient(rect, {rect.left, rect.top}, {rect.right, rect.bottom}, stops);
}

}  // namespace kv::ui
