/*
 * Reads image files within fixed limits and turns them into premultiplied BGRA pixels, or just
 * their size. probeImageFile reads a prefix and parses its header; decodeImageFile reads the whole
 * file and passes it to decodeImage. There the header is checked against the limits before
 * gdk-pixbuf sees a byte, and the decoded size must match it before pixels are converted. Failures
 * come back as an empty optional.
 */
#include "platform/image/image_file.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/fs/bounded_file_read.h"
#include "platform/fs/file_descriptor.h"
#include "platform/image/image_header.h"

namespace kv::platform {
namespace {

// The product is taken in 64 bits so it cannot wrap. Both limits matter: 8192 x 8192 is exactly 64
// Mi pixels and passes, while 16384 x 16384 keeps to the side limit but has 256 Mi.
bool withinLimits(const ImageHeader& header) {
  return header.width <= kMaxImageSide && header.height <= kMaxImageSide &&
         std::uint64_t{header.width} * header.height <= kMaxImagePixels;
}

// gdk-pixbuf's rows are RGB or RGBA, not premultiplied; ours are premultiplied BGRA.
DecodedImage toPremultipliedBgra(GdkPixbuf* pixbuf) {
  DecodedImage image;
  image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf));
  image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf));
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  image.bgraPremultiplied.resize(std::size_t{image.width} * image.height * 4);
  std::byte* out = image.bgraPremultiplied.data();
  for (std::uint32_t y = 0; y < image.height; ++y) {
    // Rows may be padded, so each starts a stride after the last, not width * channels.
    const guint8* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const guint8* p = row + static_cast<std::ptrdiff_t>(x) * channels;
      const unsigned a = alpha ? p[3] : 255u;
      // Adding 127 rounds to the nearest value: c = 200 with a = 128 gives 25727 / 255 = 100. With
      // a = 255, c comes out unchanged.
      const auto premultiply = [a](unsigned c) { return std::byte((c * a + 127) / 255); };
      *out++ = premultiply(p[2]);
      *out++ = premultiply(p[1]);
      *out++ = premultiply(p[0]);
      *out++ = std::byte(a);
    }
  }
  return image;
}

}  // namespace

std::optional<std::vector<std::byte>> readImageFileBytes(const std::filesystem::path& path,
                                                         std::uint64_t maxBytes) {
  if (path.empty()) return std::nullopt;
  // A FIFO or a device named by a drawing must not stall the window thread.
  FileDescriptor fd;
  std::uint64_t fileSize = 0;
  if (openRegularFile(path, FollowLinks::kYes, &fd, &fileSize) != RegularFileOpen::kOpened)
    return std::nullopt;
  // This holds for probes too: an oversized file is refused even when only its prefix is wanted.
  if (fileSize > kMaxImageFileBytes) return std::nullopt;
  std::vector<std::byte> bytes(static_cast<std::size_t>(std::min(fileSize, maxBytes)));
  std::size_t done = 0;
  // A read may return fewer bytes than asked, so the loop goes on until the buffer is full; an
  // interrupted read is tried again.
  while (done < bytes.size()) {
    const ssize_t got = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // the file shrank, or failed: take what was read
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

std::optional<DecodedImage> decodeImage(std::span<const std::byte> bytes) {
  const std::optional<ImageHeader> header = readImageHeader(bytes);
  if (!header || !withinLimits(*header)) return std::nullopt;
  GError* error = nullptr;
  GdkPixbufLoader* loader =
      gdk_pixbuf_loader_new_with_type(std::string(imageLoaderName(header->type)).c_str(), &error);
  if (!loader) {
    g_clear_error(&error);
    return std::nullopt;
  }
  const bool written = gdk_pixbuf_loader_write(
      loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &error);
  // GLib wants a null error pointer for each call, so it is cleared before the close reuses it.
  g_clear_error(&error);
  // A loader should be closed before its last reference goes, so this runs after a failed write
  // too. Closing also reports data that ended too early.
  const bool closed = gdk_pixbuf_loader_close(loader, &error);
  g_clear_error(&error);
  std::optional<DecodedImage> image;
  // The pixbuf belongs to the loader, so its pixels are copied out before the unref below.
  GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // A decoder that finds another size than the header stated is not trusted with it.
  if (pixbuf && gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 &&
      gdk_pixbuf_get_n_channels(pixbuf) >= 3 &&
      static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf)) == header->width &&
      static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf)) == header->height)
    image = toPremultipliedBgra(pixbuf);
  g_object_unref(loader);
  return image;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> probeImageFile(
    const std::filesystem::path& path) {
  const auto bytes = readImageFileBytes(path, kMaxImageProbeBytes);
  if (!bytes) return std::nullopt;
  const std::optional<ImageHeader> header = readImageHeader(*bytes);
  if (!header) return std::nullopt;
  // The decoding limits are not applied here, so a size may be reported that decodeImage refuses.
  return std::pair{header->width, header->height};
}

std::optional<DecodedImage> decodeImageFile(const std::filesystem::path& path) {
  const auto bytes = readImageFileBytes(path, kMaxImageFileBytes);
  if (!bytes) return std::nullopt;
  return decodeImage(*bytes);
}

}  // namespace kv::platform
