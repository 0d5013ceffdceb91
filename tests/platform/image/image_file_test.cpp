/*
 * Checks how picture bytes become a type and size, and then pixels. encoded() has gdk-pixbuf write
 * a known 3 x 2 picture and kGif is a literal 1 x 1 one, while the header table builds bare first
 * bytes by hand; bytesOf() turns text into the byte vectors the calls take. gifOfScreen() varies
 * kGif to reach the limits on side length and pixel count. The last test goes through real files
 * in a temporary folder, where the kind of file and its length matter as well as its content.
 */
#include "platform/image/image_file.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/image/image_header.h"
#include "tests/support/temp_dir.h"

namespace kv::platform {
namespace {

std::vector<std::byte> bytesOf(std::string_view text) {
  // The length comes from the view, not from a terminator, so the zero bytes inside the binary
  // literals survive the copy.
  std::vector<std::byte> bytes(text.size());
  std::memcpy(bytes.data(), text.data(), text.size());
  return bytes;
}

// A 3 x 2 picture: the top-left pixel half-transparent red, the rest opaque green.
std::vector<std::byte> encoded(const char* type) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 3, 2);
  // The fill colour reads as RGBA, so this is opaque green. Only the first pixel's bytes 0, 1 and
  // 3 are then changed, since its blue is already 0.
  gdk_pixbuf_fill(pixbuf, 0x00FF00FF);
  gdk_pixbuf_get_pixels(pixbuf)[0] = 255;
  gdk_pixbuf_get_pixels(pixbuf)[1] = 0;
  gdk_pixbuf_get_pixels(pixbuf)[3] = 128;
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  // The last null ends the list of encoder options. A failed save leaves the result empty, which
  // the caller asserts against before decoding.
  const bool saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, &error, nullptr);
  g_clear_error(&error);
  g_object_unref(pixbuf);
  std::vector<std::byte> bytes;
  if (saved) bytes = bytesOf(std::string_view(buffer, size));
  g_free(buffer);
  return bytes;
}

// 1 x 1, its one pixel red.
const std::string kGif(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\x00\x00\x00\x00\xFF"
    ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
    35);

TEST(ImageFile, DecodesEveryAcceptedKindToPremultipliedBgra) {
  for (const char* type : {"png", "bmp", "tiff", "jpeg"}) {
    SCOPED_TRACE(type);
    const std::vector<std::byte> file = encoded(type);
    ASSERT_FALSE(file.empty());
    const std::optional<DecodedImage> image = decodeImage(file);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 3u);
    EXPECT_EQ(image->height, 2u);
    // 3 x 2 pixels of 4 bytes make 24, so the rows carry no padding.
    ASSERT_EQ(image->bgraPremultiplied.size(), 24u);
    const auto at = [&](std::size_t i) {
      return std::to_integer<int>(image->bgraPremultiplied[i]);
    };
    if (std::string(type) == "jpeg") continue;  // lossy, and without alpha
    // Bytes run blue, green, red, alpha, so pixel 1 starts at byte 4 and its green is byte 5.
    EXPECT_EQ(at(4 + 1), 255);                  // second pixel green
    EXPECT_EQ(at(4 + 3), 255);
    // gdk-pixbuf's own TIFF round trip premultiplies twice, so only PNG checks alpha.
    if (std::string(type) == "png") {
      // Red 255 at alpha 128 premultiplies to 255 * 128 / 255 = 128; a straight-alpha result would
      // still hold 255 in byte 2.
      EXPECT_EQ(at(3), 128);  // the first pixel's alpha, and its red premultiplied by it
      EXPECT_EQ(at(2), 128);
    }
  }
  const std::optional<DecodedImage> gif = decodeImage(bytesOf(kGif));
  ASSERT_TRUE(gif);
  EXPECT_EQ(std::to_integer<int>(gif->bgraPremultiplied[2]), 255);
}

TEST(ImageHeader, ReadsTypeAndSizeFromTheFirstBytesOnly) {
  struct Case {
    const char* name;
    std::string bytes;
    // No value means the header must be refused, and the width and height of such a case are never
    // compared.
    std::optional<ImageType> type;
    std::uint32_t width, height;
  };
  // The count of 16 keeps the embedded zeros, which a plain C string would end at. Width and
  // height follow as big-endian words: 00 00 05 DC is 1500.
  const std::string pngStart("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
  // A BMP file header, then the info header's size and the picture's size as 4-byte words.
  const auto bmp = [](const char* infoSize, const char* width, const char* height) {
    // The file header is 14 bytes, the two letters and 12 zeros. Each word is little-endian and
    // takes an explicit length of 4 because it may contain zeros.
    return std::string("BM", 2) + std::string(12, '\0') + std::string(infoSize, 4) +
           std::string(width, 4) + std::string(height, 4);
  };
  // Some expectations follow from the format. The top-down BMP stores its height as -2 (FE FF FF
  // FF) and must report 2. A JPEG frame gives height before width, so 00 20 00 40 reads as 64 x
  // 32. The big-endian TIFF holds its width as a 2-byte value at the front of a 4-byte field and
  // its height as a full 4-byte value.
  const Case cases[] = {
      {"png", pngStart + std::string("\0\0\x05\xDC\0\0\x03\x98", 8), ImageType::Png, 1500, 920},
      {"png zero width", pngStart + std::string("\0\0\0\0\0\0\x03\x98", 8), std::nullopt, 0, 0},
      {"png truncated", pngStart + std::string("\0\0\x05", 3), std::nullopt, 0, 0},
      {"png side over 2^31", pngStart + std::string("\x80\0\0\0\0\0\0\x01", 8), std::nullopt, 0, 0},
      {"gif", kGif, ImageType::Gif, 1, 1},
      {"bmp top-down", bmp("\x28\0\0\0", "\x07\0\0\0", "\xFE\xFF\xFF\xFF"), ImageType::Bmp, 7, 2},
      {"bmp fifth-version header", bmp("\x7C\0\0\0", "\x07\0\0\0", "\x02\0\0\0"), ImageType::Bmp, 7,
       2},
      // The decoder would reserve the size the header claims: 4 GiB for the last.
      {"bmp info header over 124 bytes", bmp("\x7D\0\0\0", "\x07\0\0\0", "\x02\0\0\0"),
       std::nullopt, 0, 0},
      {"bmp info header of 4 GiB", bmp("\xFF\xFF\xFF\xFF", "\x07\0\0\0", "\x02\0\0\0"),
       std::nullopt, 0, 0},
      {"bmp core header",
       std::string("BM", 2) + std::string(12, '\0') + std::string("\x0C\0\0\0\x05\0\x06\0", 8),
       ImageType::Bmp, 5, 6},
      {"jpeg after an app segment",
       std::string("\xFF\xD8\xFF\xE0\0\x04xx\xFF\xC0\0\x11\x08\0\x20\0\x40", 18), ImageType::Jpeg,
       64, 32},
      {"jpeg scan before frame", std::string("\xFF\xD8\xFF\xDA\0\x04xx", 8), std::nullopt, 0, 0},
      {"tiff big-endian",
       std::string(
           "MM\0*"
           "\0\0\0\x08\0\x02\x01\0\0\x03\0\0\0\x01\0\x09\0\0\x01\x01\0\x04\0\0\0\x01\0\0\0\x0A",
           34),
       ImageType::Tiff, 9, 10},
      {"tiff directory past the end", std::string("II*\0\xFF\0\0\0", 8), std::nullopt, 0, 0},
      {"svg is not accepted", "<svg width='10' height='10'/>", std::nullopt, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<ImageHeader> header = readImageHeader(bytesOf(c.bytes));
    ASSERT_EQ(header.has_value(), c.type.has_value());
    if (!header) continue;
    EXPECT_EQ(header->type, *c.type);
    EXPECT_EQ(header->width, c.width);
    EXPECT_EQ(header->height, c.height);
  }
}

// kGif with its screen size changed: the loader decodes it to a picture of that size.
std::string gifOfScreen(std::uint16_t width, std::uint16_t height) {
  // Bytes 6 to 9 hold the screen width and height, low byte first: 16385 is 0x4001, stored as 01
  // 40.
  std::string gif = kGif;
  gif[6] = static_cast<char>(width & 0xFF);
  gif[7] = static_cast<char>(width >> 8);
  gif[8] = static_cast<char>(height & 0xFF);
  gif[9] = static_cast<char>(height >> 8);
  return gif;
}

TEST(ImageFile, RefusesOversizedPicturesBeforeDecoding) {
  // One side may be 16384 but not 16385. The last case keeps both sides within that limit, so only
  // the area can refuse it: 16384 x 4097 is 67,125,248 pixels, one row of 16384 more than 64 Mi.
  const struct {
    std::uint16_t width, height;
    bool decoded;
  } cases[] = {
      {16384, 1, true},
      {16385, 1, false},
      {1, 16385, false},
      {16384, 4097, false},  // just over 64 Mi pixels
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const std::optional<DecodedImage> image = decodeImage(bytesOf(gifOfScreen(c.width, c.height)));
    ASSERT_EQ(image.has_value(), c.decoded);
    if (image) {
      EXPECT_EQ(image->width, c.width);
    }
  }
  // A header of the accepted size with a body that is no PNG.
  const std::string pngStart("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
  // The 2 x 2 size passes the limits, so this shows that a failure further on also gives no image.
  EXPECT_FALSE(decodeImage(bytesOf(pngStart + std::string("\0\0\0\x02\0\0\0\x02", 8) + "junk")));
}

TEST(ImageFile, OpensOnlyRegularFilesWithoutBlockingAndWithinTheSizeLimit) {
  const test::TempDir dir;
  const std::filesystem::path png = dir / "a.png";
  {
    const std::vector<std::byte> bytes = encoded("png");
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before it is probed.
    std::ofstream(png, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  EXPECT_EQ(probeImageFile(png), (std::pair<std::uint32_t, std::uint32_t>{3, 2}));
  EXPECT_TRUE(decodeImageFile(png));

  const std::filesystem::path fifo = dir / "pipe.png";
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(probeImageFile(fifo)) << "a FIFO with no writer must not block";
  EXPECT_FALSE(decodeImageFile(dir.path()));
  EXPECT_FALSE(probeImageFile(dir / "missing.png"));
  EXPECT_FALSE(probeImageFile({}));

  const std::filesystem::path huge = dir / "huge.png";
  { std::ofstream(huge, std::ios::binary) << "x"; }
  // Resizing sets the length without writing the content, so the limit can be tested cheaply.
  std::filesystem::resize_file(huge, kMaxImageFileBytes + 1);
  // The limit applies to the whole file, even though only 16 bytes are asked for.
  EXPECT_FALSE(readImageFileBytes(huge, 16));
  std::filesystem::resize_file(huge, kMaxImageFileBytes);
  ASSERT_TRUE(readImageFileBytes(huge, 16));
  // At exactly the limit the file is accepted, and the second argument caps how much of it is
  // returned.
  EXPECT_EQ(readImageFileBytes(huge, 16)->size(), 16u);
}

}  // namespace
}  // namespace kv::platform
