/*
 * Writes a complete PDF file into a staging file and moves it over the target once it is closed.
 * The plan comes first and fixes all object numbers, so a dictionary can refer to objects that are
 * written later. writeFile then goes strictly forward: header, pages with their contents, info,
 * fonts, transparency states, images, lengths and the cross-reference table. Compressed lengths
 * are known only after their streams, so they go into objects of their own. Helpers report failure
 * by exception, which writePdfFile turns into false and a message.
 */
#include "plot/pdf/pdf_file_writer.h"

#include <stdexcept>
#include <string_view>

#include "core/io/staged_output_path.h"
#include "platform/fs/exclusive_file.h"
#include "platform/fs/file_descriptor.h"
#include "platform/fs/move_file.h"
#include "plot/pdf/internal/pdf_numbers.h"
#include "plot/pdf/internal/pdf_write_plan.h"
#include "plot/pdf/native_pdf_writer.h"
#include "plot/pdf/pdf_flate_stream.h"
#include "plot/pdf/pdf_font_objects.h"
#include "plot/pdf/pdf_output_stream.h"
#include "plot/pdf/pdf_page.h"
#include "plot/pdf/pdf_text_string.h"

namespace kv {
namespace {

using internal::appendPdfFixed;
using internal::appendPdfInteger;
using internal::appendPdfReference;
using internal::PdfDistinctImage;
using internal::PdfWritePlan;

// Uses the fixed numbers the plan leaves free: 1 for the catalog, 2 for the page tree. Three pages
// are listed as 3, 5 and 7, since each page's contents take the number after it.
void writeCatalogAndPageTree(NativePdfWriter& writer, std::uint32_t pageCount) {
  writer.beginObject(1);
  writer.write("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
  writer.beginObject(2);
  std::string tree = "<< /Type /Pages /Kids [";
  for (std::uint32_t i = 0; i < pageCount; ++i) {
    appendPdfInteger(tree, 2 * i + 3);
    tree += " 0 R ";
  }
  tree += "] /Count ";
  appendPdfInteger(tree, pageCount);
  tree += " >>\nendobj\n";
  writer.write(tree);
}

// Builds the page object up to its endobj; the caller has already begun the object. A font number
// of 0 in the plan means that the font is absent and its name is not declared.
std::string pageDictionary(const PdfPage& page, std::uint32_t index, const PdfWritePlan& plan) {
  std::string text = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
  appendPdfFixed(text, page.width, 4);
  text += ' ';
  appendPdfFixed(text, page.height, 4);
  text += "] /Contents ";
  appendPdfReference(text, 2 * index + 4);
  // /F1 is the standard Helvetica, never embedded, declared on every page.
  text += " /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  if (plan.unicodeFontObject) {
    text += " /F2 ";
    appendPdfReference(text, plan.unicodeFontObject);
  }
  if (plan.symbolFontObject) {
    text += " /F3 ";
    appendPdfReference(text, plan.symbolFontObject);
  }
  text += " >>";
  const std::vector<std::size_t>& images = plan.pages[index].images;
  if (!images.empty()) {
    text += " /XObject <<";
    // Names follow the placements, not the distinct images: an image placed twice becomes /Im1 and
    // /Im2 with the same object. placementOperators counts the same way, and the two must stay in
    // step.
    for (std::size_t j = 0; j < images.size(); ++j) {
      text += " /Im";
      appendPdfInteger(text, static_cast<std::uint64_t>(j + 1));
      text += ' ';
      appendPdfReference(text, plan.images[images[j]].imageObject);
    }
    text += " >>";
  }
  if (!page.alphas.empty()) {
    text += " /ExtGState <<";
    for (std::size_t k = 0; k < page.alphas.size(); ++k) {
      text += " /GS";
      appendPdfInteger(text, static_cast<std::uint64_t>(k));
      text += ' ';
      // Looking up a double by exact value works because the plan took its keys from these same
      // lists. The states are named from /GS0 by their position on the page.
      appendPdfReference(text, plan.alphaObjects.at(page.alphas[k]));
    }
    text += " >>";
  }
  text += " >> >>\nendobj\n";
  return text;
}

// The operators that draw the page's images, split into those under and over the spool.
void placementOperators(const PdfPage& page, std::string* underlay, std::string* overlay) {
  for (std::size_t j = 0; j < page.images.size(); ++j) {
    const PdfImagePlacement& image = page.images[j];
    std::string& out = image.overlay ? *overlay : *underlay;
    // An image fills the unit square, so the matrix scales it to its size and moves it to its
    // corner: 200 by 100 at (50, 20) gives "200.0000 0 0 100.0000 50.0000 20.0000 cm". The q and Q
    // pair keeps the matrix from affecting what follows.
    out += "q ";
    appendPdfFixed(out, image.width, 4);
    out += " 0 0 ";
    appendPdfFixed(out, image.height, 4);
    out += ' ';
    appendPdfFixed(out, image.x, 4);
    out += ' ';
    appendPdfFixed(out, image.y, 4);
    out += " cm /Im";
    appendPdfInteger(out, static_cast<std::uint64_t>(j + 1));
    out += " Do Q\n";
  }
}

// Completes a dictionary the caller has begun and left open, then writes the stream. The returned
// length leaves out the line break before endstream, and the caller must store it in the length
// object that /Length refers to.
std::uint64_t writeFlateObjectBody(NativePdfWriter& writer, PdfFlateEncoder& encoder,
                                   std::string dictionary, const std::filesystem::path& source,
                                   std::string_view prefix, std::string_view suffix) {
  dictionary += " /Filter /FlateDecode >>\nstream\n";
  writer.write(dictionary);
  const std::uint64_t length = writeFlateStream(writer.out(), encoder, source, prefix, suffix);
  writer.write("\nendstream\nendobj\n");
  return length;
}

void writeLengthObject(NativePdfWriter& writer, std::uint32_t object, std::uint64_t length) {
  writer.beginObject(object);
  std::string body;
  appendPdfInteger(body, length);
  body += "\nendobj\n";
  writer.write(body);
}

void writeInfo(NativePdfWriter& writer, std::uint32_t object, const PdfDocumentInfo& info) {
  std::string text = "<< /Producer (Ostrelin Inc. Native PDF) /Creator (Kalvenor Vintorela)";
  const std::pair<const char*, const std::string*> entries[] = {{" /Title ", &info.title},
                                                                {" /Author ", &info.author},
                                                                {" /Subject ", &info.subject},
                                                                {" /Keywords ", &info.keywords}};
  for (const auto& [key, value] : entries) {
    // An empty field is left out altogether instead of being written as an empty string.
    if (value->empty()) continue;
    text += key;
    text += encodePdfTextString(*value);
  }
  text += " >>\nendobj\n";
  writer.beginObject(object);
  writer.write(text);
}

// Writes up to four objects: the image, its length and, when there is an alpha plane, the mask and
// its length. They need not come in numeric order, because the cross-reference table finds them by
// offset.
void writeImage(NativePdfWriter& writer, PdfFlateEncoder& encoder, const PdfDistinctImage& image) {
  writer.beginObject(image.imageObject);
  std::string dictionary = "<< /Type /XObject /Subtype /Image /Width ";
  appendPdfInteger(dictionary, image.pixelWidth);
  dictionary += " /Height ";
  appendPdfInteger(dictionary, image.pixelHeight);
  dictionary += image.rgb != 0 ? " /ColorSpace /DeviceRGB" : " /ColorSpace /DeviceGray";
  dictionary += " /BitsPerComponent 8 /Length ";
  appendPdfReference(dictionary, image.imageLengthObject);
  // The mask is written further below; its number is already planned, so it can be named here.
  if (image.maskObject) {
    dictionary += " /SMask ";
    appendPdfReference(dictionary, image.maskObject);
  }
  const std::uint64_t length =
      writeFlateObjectBody(writer, encoder, dictionary, image.samplesPath, {}, {});
  writeLengthObject(writer, image.imageLengthObject, length);
  if (!image.maskObject) return;

  // The mask has the pixel size of its image but is always gray, one byte per pixel, which matches
  // the size the plan checked for the alpha file.
  writer.beginObject(image.maskObject);
  std::string mask = "<< /Type /XObject /Subtype /Image /Width ";
  appendPdfInteger(mask, image.pixelWidth);
  mask += " /Height ";
  appendPdfInteger(mask, image.pixelHeight);
  mask += " /ColorSpace /DeviceGray /BitsPerComponent 8 /Length ";
  appendPdfReference(mask, image.maskLengthObject);
  const std::uint64_t maskLength =
      writeFlateObjectBody(writer, encoder, mask, image.alphaPath, {}, {});
  writeLengthObject(writer, image.maskLengthObject, maskLength);
}

void writeCrossReference(NativePdfWriter& writer, std::uint32_t infoObject) {
  // Taken before the table is written, because startxref must give the offset of the word xref
  // itself.
  const std::uint64_t start = pdfOutputOffset(writer.out());
  const std::vector<std::uint64_t>& offsets = writer.offsets();
  std::string table = "xref\n0 ";
  appendPdfInteger(table, static_cast<std::uint64_t>(offsets.size()));
  table += "\n0000000000 65535 f \n";
  for (std::size_t n = 1; n < offsets.size(); ++n) {
    // Every planned number must have been written by now; a gap would leave an entry pointing at
    // the start of the file.
    if (offsets[n] == 0) throw std::runtime_error("missing PDF object");
    // Ten digits and the ten characters after them make the 20 bytes that PDF requires of each
    // entry, so neither the spaces nor the line break may change.
    internal::appendPdfTenDigits(table, offsets[n]);
    table += " 00000 n \n";
  }
  table += "trailer\n<< /Size ";
  appendPdfInteger(table, static_cast<std::uint64_t>(offsets.size()));
  table += " /Root 1 0 R /Info ";
  appendPdfReference(table, infoObject);
  table += " >>\nstartxref\n";
  appendPdfInteger(table, start);
  table += "\n%%EOF\n";
  writer.write(table);
}

void writeFile(const PdfPage* pages, const PdfWritePlan& plan, PdfOutputStream& out,
               const PdfDocumentInfo& info) {
  const auto pageCount = static_cast<std::uint32_t>(plan.pages.size());
  NativePdfWriter writer(out, plan.objectCount);
  PdfFlateEncoder encoder;
  // The header also keeps the first object away from offset 0, which the writer takes to mean not
  // written yet.
  writer.write("%PDF-1.7\n%Ostrelin Native PDF\n");
  writeCatalogAndPageTree(writer, pageCount);

  // Kept until the end, as the plan numbers the content lengths last and they are written in that
  // order too.
  std::vector<std::uint64_t> contentLengths(pageCount);
  for (std::uint32_t i = 0; i < pageCount; ++i) {
    const PdfPage& page = pages[i];
    writer.beginObject(2 * i + 3);
    writer.write(pageDictionary(page, i, plan));

    std::string underlay, overlay;
    placementOperators(page, &underlay, &overlay);
    writer.beginObject(2 * i + 4);
    std::string dictionary = "<< /Length ";
    appendPdfReference(dictionary, plan.pages[i].contentLengthObject);
    // Underlay images go before the spool and overlay images after it, all in one compressed
    // stream, so the order of drawing decides what covers what.
    contentLengths[i] =
        writeFlateObjectBody(writer, encoder, dictionary, page.contentSpool, underlay, overlay);
  }

  writeInfo(writer, plan.infoObject, info);
  if (plan.unicodeFont)
    writePdfFontObjects(writer, plan.unicodeFontObject, *plan.unicodeFont, "OstrelinUnicode");
  if (plan.symbolFont)
    writePdfFontObjects(writer, plan.symbolFontObject, *plan.symbolFont, "OstrelinSymbols");

  // Each distinct alpha gets one state that sets both filling (ca) and stroking (CA): 0.5 is
  // written as 0.500000 for both.
  for (const auto& [alpha, object] : plan.alphaObjects) {
    writer.beginObject(object);
    std::string state = "<< /Type /ExtGState /ca ";
    appendPdfFixed(state, alpha, 6);
    state += " /CA ";
    appendPdfFixed(state, alpha, 6);
    state += " >>\nendobj\n";
    writer.write(state);
  }
  for (const PdfDistinctImage& image : plan.images)
    writeImage(writer, encoder, image);
  for (std::uint32_t i = 0; i < pageCount; ++i)
    writeLengthObject(writer, plan.pages[i].contentLengthObject, contentLengths[i]);

  // Must come last, since it needs the offsets of all objects and ends the file.
  writeCrossReference(writer, plan.infoObject);
}

}  // namespace

bool writePdfFile(const PdfPage* pages, std::uint64_t pageCount,
                  const std::filesystem::path& target, std::string* error,
                  const PdfDocumentInfo& info) {
  try {
    // Planning checks the input before anything is created, so bad input leaves the disk as it
    // was.
    const PdfWritePlan plan = internal::planPdfFile(pages, pageCount, target);
    // The rename would replace the link itself with a regular file, silently cutting it from
    // the file it names; a link as destination is refused instead.
    if (platform::isSymbolicLink(target)) throw std::runtime_error("PDF target is a symbolic link");

    std::filesystem::path stagedPath;
    platform::FileDescriptor file;
    // The target is not opened for writing; until the final move, a file already there keeps its
    // contents.
    if (!createStagedOutputFile(target, ".pdf.tmp", &stagedPath, &file))
      throw std::runtime_error("cannot create native PDF staging file");
    // The guard outlives the stream, so the file is closed before it is removed.
    StagedFileGuard guard(std::move(stagedPath));
    {
      // The stream lives in its own block so that it is gone before the move below. An exception
      // inside also ends it before the guard.
      PdfOutputStream out(std::move(file));
      writeFile(pages, plan, out, info);
      // Flush and close are both checked, because a write error may show up only there and an
      // incomplete file must not replace the target.
      if (!out.flush()) throw std::runtime_error("native PDF output flush failed");
      if (!out.close()) throw std::runtime_error("native PDF output close failed");
    }
    if (!platform::moveDurably(guard.path(), target, platform::MoveMode::kReplaceExisting))
      throw std::runtime_error("atomic PDF publication failed (MoveFileExW)");
    // After the move the staged path no longer names our file, so the guard must let go of it.
    guard.clear();
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

}  // namespace kv
