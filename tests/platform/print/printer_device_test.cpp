// The page device on Cairo: the PDF stream canvas hands the whole file to its writer, and the
// printer device draws device pixels and text runs where the back end asks.
#include "platform/gfx/pdf_stream_canvas.h"
#include "platform/print/cairo_printer_device.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gfx/canvas.h"
#include "platform/text/private_font_collection.h"
#include "tests/plot/pdf_tool_runner.h"
#include "tests/support/temp_dir.h"

namespace kv::platform {
namespace {

// A collection of one known font, so that any other face name is certain to be missing from it.
std::unique_ptr<PrivateFontCollection> nanumOnly() {
  return PrivateFontCollection::create({KV_TEST_FONT_DIR "/NanumGothic.ttf"});
}

TEST(PdfStreamCanvas, StreamsTheWholeDocumentToItsWriter) {
  std::string bytes;
  // The writer appends through a reference, so bytes is declared before the canvas and outlives
  // it. Returning true asks for the next piece.
  auto canvas = PdfStreamCanvas::create(595.0, 842.0, [&](std::span<const std::byte> piece) {
    bytes.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    return true;
  });
  ASSERT_TRUE(canvas);
  const SolidBrush black({0, 0, 0, 1});
  canvas->drawLine({10, 10}, {100, 100}, black, 2.0);
  // The sides are swapped, so page 2 is landscape and pdfinfo can tell whether each page keeps its
  // own size.
  canvas->nextPage(842.0, 595.0);
  canvas->drawLine({10, 10}, {100, 100}, black, 2.0);
  ASSERT_TRUE(canvas->finish());
  EXPECT_FALSE(canvas->finish()) << "a document ends once";
  ASSERT_TRUE(bytes.starts_with("%PDF-"));
  // The end marker must lie in the last 16 bytes, which shows that the tail of the file reached
  // the writer too.
  EXPECT_NE(bytes.find("%%EOF", bytes.size() - 16), std::string::npos);

  test::TempDir dir;
  const std::filesystem::path file = dir.path() / "stream.pdf";
  std::ofstream(file, std::ios::binary) << bytes;
  // The page range makes pdfinfo print a size for each page instead of one for the document.
  const test::ToolResult info = test::runTool({"pdfinfo", "-f", "1", "-l", "2", file.string()});
  EXPECT_NE(info.output.find("Pages:           2"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Page    1 size:  595 x 842 pts"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Page    2 size:  842 x 595 pts"), std::string::npos) << info.output;
}

TEST(PdfStreamCanvas, AWriterThatRefusesFailsTheDocumentAndHearsNoMore) {
  int calls = 0;
  auto refusing = PdfStreamCanvas::create(100.0, 100.0, [&](std::span<const std::byte>) {
    ++calls;
    return false;
  });
  ASSERT_TRUE(refusing);
  refusing->drawLine({1, 1}, {50, 50}, SolidBrush({0, 0, 0, 1}), 1.0);
  EXPECT_FALSE(refusing->finish());
  EXPECT_EQ(calls, 1);

  std::size_t written = 0;
  {
    auto abandoned = PdfStreamCanvas::create(100.0, 100.0, [&](std::span<const std::byte> piece) {
      written += piece.size();
      return true;
    });
    ASSERT_TRUE(abandoned);
    abandoned->drawLine({1, 1}, {50, 50}, SolidBrush({0, 0, 0, 1}), 1.0);
    // Pieces may already have arrived while drawing. Resetting the count here leaves only what the
    // destructor might send.
    written = 0;
  }
  EXPECT_EQ(written, 0u) << "an abandoned document sends nothing more";
  // A page without width gives no canvas at all.
  EXPECT_FALSE(PdfStreamCanvas::create(0.0, 100.0, [](auto) { return true; }));
}

// A device at 72 dpi on an image, so one device pixel is one image pixel; the printable area
// starts 5 pixels into the sheet. Pixels are read once the device has ended.
struct ImageDevice {
  // The device draws on canvas, so canvas is declared first: it is built before the device and
  // destroyed after it.
  explicit ImageDevice(const PrivateFontCollection* fonts)
      : device(std::make_unique<CairoPrinterDevice>(canvas, fonts, DeviceGeometry{72, 72, 5, 5})) {
    canvas.clear({1, 1, 1, 1});
  }
  // The first call ends the device, so all drawing must come before it; later calls find the
  // pointer already null. The tests draw in black and white, so the low byte alone tells ink from
  // paper.
  bool ink(int x, int y) {
    device.reset();
    canvas.flush();
    return (canvas.pixel(x, y) & 0xFF) < 128;
  }
  ImageCanvas canvas{200, 120};
  std::unique_ptr<CairoPrinterDevice> device;
};

TEST(CairoPrinterDevice, DrawsDevicePixelsFromThePrintableCorner) {
  ImageDevice page(nullptr);
  // The clip ends at device x 100, image x 105. The first line would otherwise run on to image x
  // 155 and cover the pixel tested at 120.
  page.device->intersectClip({0, 0, 100, 100});
  page.device->drawLine({10, 20}, {150, 20}, 3, 0x000000);
  page.device->drawLine({10, 30}, {20, 30}, 3, 0x000000);
  page.device->drawLine({10, 40}, {20, 40}, 1, 0x000000);
  // A pentagram: even-odd leaves its centre empty.
  const DevicePoint star[] = {{50, 40}, {62, 76}, {31, 54}, {69, 54}, {38, 76}};
  page.device->fillPolygon(star, {0x000000});
  page.device->drawEllipse({80, 60, 91, 71}, 1, 0x000000);
  // White first, then a wider black line over the same place: if the strokes were reordered, the
  // pixel at (20, 95) would come out white.
  page.device->drawLine({10, 90}, {20, 90}, 1, 0xFFFFFF);
  page.device->drawLine({10, 90}, {20, 90}, 2, 0x000000);

  EXPECT_TRUE(page.ink(15 + 10, 25));
  EXPECT_TRUE(page.ink(15 + 10, 26));
  EXPECT_FALSE(page.ink(15 + 10, 29));
  EXPECT_FALSE(page.ink(120, 25)) << "beyond the clip";
  EXPECT_TRUE(page.ink(20, 35)) << "a line of the same pen, stroked with the first";
  EXPECT_TRUE(page.ink(20, 45)) << "a thinner line after them";
  // Image (55, 64) is device (50, 59), the centre of the star; (55, 50) lies in its upper point.
  EXPECT_FALSE(page.ink(55, 64));
  EXPECT_TRUE(page.ink(55, 50));
  EXPECT_TRUE(page.ink(90, 70));
  EXPECT_FALSE(page.ink(84, 64)) << "outside the box's corner";
  EXPECT_TRUE(page.ink(20, 95)) << "the last line, stroked when the device ends, in order";
}

// The non-zero rule fills the pentagram's centre too; half opacity lays half the ink.
TEST(CairoPrinterDevice, FillsKeepTheirRuleAndOpacity) {
  ImageDevice page(nullptr);
  const DevicePoint star[] = {{50, 40}, {62, 76}, {31, 54}, {69, 54}, {38, 76}};
  page.device->fillPolygon(star, {0x000000, 1.0, true});
  const DevicePoint square[] = {{100, 40}, {140, 40}, {140, 80}, {100, 80}};
  page.device->fillPolygon(square, {0x000000, 0.5, false});
  EXPECT_TRUE(page.ink(55, 64)) << "the centre under the non-zero rule";
  // The ink() call above has already ended the device and flushed the canvas, so the pixel can be
  // read directly. Black at half opacity over white gives about 255 * 0.5 = 127.5.
  EXPECT_NEAR(static_cast<int>(page.canvas.pixel(125, 65) & 0xFF), 128, 2);
}

TEST(CairoPrinterDevice, DrawsTextOnlyInTheFaceAsked) {
  const auto fonts = nanumOnly();
  ASSERT_TRUE(fonts);
  ImageDevice page(fonts.get());
  // The baseline at device y 60 is image row 65, so row 55 crosses the letters and row 70 lies
  // below them.
  DeviceTextRun run{{20, 60}, "nanumgothic", 30, 0, "MM", 0x000000};
  const DeviceTextResult drawn = page.device->drawTextRun(run);
  EXPECT_EQ(drawn.status, DeviceTextStatus::Drawn);
  EXPECT_GT(drawn.width, 30);
  EXPECT_LT(drawn.width, 70);
  bool inkAboveBaseline = false;
  // The whole drawn width is scanned because a single column could fall between the stems of the
  // letters.
  for (int x = 25; x < 25 + drawn.width; ++x)
    inkAboveBaseline = inkAboveBaseline || page.ink(x, 55);
  EXPECT_TRUE(inkAboveBaseline);
  EXPECT_FALSE(page.ink(40, 70)) << "nothing below the baseline";

  // The first device ended when its pixels were read, so another run needs a new one.
  ImageDevice other(fonts.get());
  run.face = "osifont";
  EXPECT_EQ(other.device->drawTextRun(run).status, DeviceTextStatus::FaceSubstituted);
  // Having no collection is reported just like a missing face.
  ImageDevice withoutFonts(nullptr);
  EXPECT_EQ(withoutFonts.device->drawTextRun(run).status, DeviceTextStatus::FaceSubstituted);
}

}  // namespace
}  // namespace kv::platform
