/*
 * Keeps named print presets in a text file with a version header and one line per preset. Reading
 * parses the file into a fresh set and hands it over only when every line is valid. Writing builds
 * the whole text, puts it in a partial file beside the target and then moves that over the target.
 * Saving and deleting a preset each read the full set, change one entry and write it all back.
 * Failures return false with a message in the optional reason, and success clears it.
 */
#include "plot/page_setup/print_presets.h"

#include <unistd.h>

#include <cerrno>

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>
#include <vector>

#include "core/diagnostics/fail_with_reason.h"
#include "core/encoding/hex_digit.h"
#include "platform/fs/bounded_file_read.h"
#include "platform/fs/exclusive_file.h"
#include "platform/fs/file_descriptor.h"
#include "platform/fs/move_file.h"
#include "platform/fs/sync.h"
#include "platform/paths/user_folders.h"

namespace kv {
namespace {

// The header decides how many numbers a line holds: five in V1, duplex and copies added in V2, the
// drawing unit added in V3. The writer uses V3 whatever version was read, so the first save
// upgrades an older file.
constexpr std::string_view kHeaderV1 = "KALVENOR_PRINT_PRESETS_V1";
constexpr std::string_view kHeaderV2 = "KALVENOR_PRINT_PRESETS_V2";
constexpr std::string_view kHeaderV3 = "KALVENOR_PRINT_PRESETS_V3";

bool succeed(std::string* reason) {
  if (reason) reason->clear();
  return true;
}

// The numbers after the two hex fields, split at any white space.
class TokenCursor {
 public:
  // The cursor keeps a view, so the text must outlive it and the tokens it returns.
  explicit TokenCursor(std::string_view text) : text_(text) {}

  std::optional<std::string_view> next() {
    while (at_ < text_.size() && isSpace(text_[at_]))
      ++at_;
    // The position stays at the end, so further calls keep returning nothing.
    if (at_ == text_.size()) return std::nullopt;
    const std::size_t begin = at_;
    while (at_ < text_.size() && !isSpace(text_[at_]))
      ++at_;
    return text_.substr(begin, at_ - begin);
  }

  std::optional<std::int64_t> nextInteger() {
    const auto token = next();
    if (!token) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(token->data(), token->data() + token->size(), value);
    // The number must fill the whole token: "3.5", "4x" and a value too large for 64 bits are
    // refused, not cut short.
    if (error != std::errc{} || end != token->data() + token->size()) return std::nullopt;
    return value;
  }

  std::optional<double> nextReal() {
    const auto token = next();
    if (!token) return std::nullopt;
    double value = 0.0;
    // from_chars ignores the locale, so the decimal point is a dot everywhere. It also accepts
    // "inf" and "nan", which PrintPreset::isValid rejects later.
    const auto [end, error] = std::from_chars(token->data(), token->data() + token->size(), value);
    if (error != std::errc{} || end != token->data() + token->size()) return std::nullopt;
    return value;
  }

 private:
  static bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// Either case; absent for an odd length or any other character.
std::optional<std::string> decodeHexField(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hexDigitValue(text[i]);
    const int low = hexDigitValue(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // "4A" gives 4 * 16 + 10 = 74, the letter J.
    out.push_back(static_cast<char>(high * 16 + low));
  }
  return out;
}

// Names are written in hex so that a tab or line break inside a printer name cannot split the
// line.
void appendHexUpper(std::string& out, std::string_view bytes) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  for (const char c : bytes) {
    // Without the cast a byte from 0x80 up could be negative where char is signed, and index
    // outside the digits.
    const auto byte = static_cast<unsigned char>(c);
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0x0F]);
  }
}

// Seventeen significant digits, trailing zeros dropped: 100 is "100", 25.4 "25.399999999999999".
void appendReal(std::string& out, double value) {
  // Seventeen digits with sign, point and exponent take at most 24 characters, so the conversion
  // cannot run out of room. That many digits also bring the same double back when read.
  std::array<char, 40> text{};
  const auto result =
      std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::general, 17);
  out.append(text.data(), result.ptr);
}

bool inRange(std::int64_t value, std::int64_t low, std::int64_t high) {
  return value >= low && value <= high;
}

// One preset line of a file of the given version (1, 2 or 3); false with the message.
bool parsePresetLine(std::string_view line, int version, std::string* name, PrintPreset* preset,
                     std::string* reason) {
  // Only the first two tabs separate fields; any later ones are white space to the cursor.
  const std::size_t nameEnd = line.find('\t');
  if (nameEnd == std::string_view::npos)
    return failWithReason(reason, "Invalid print preset entry");
  const std::size_t printerEnd = line.find('\t', nameEnd + 1);
  if (printerEnd == std::string_view::npos)
    return failWithReason(reason, "Invalid print preset entry");
  TokenCursor numbers(line.substr(printerEnd + 1));
  const auto paper = numbers.nextInteger();
  // Each read is skipped once an earlier one has failed, so testing the margin alone covers all
  // five numbers.
  const auto orientation = paper ? numbers.nextInteger() : std::nullopt;
  const auto scaleFixed = orientation ? numbers.nextInteger() : std::nullopt;
  const auto denominator = scaleFixed ? numbers.nextReal() : std::nullopt;
  const auto margin = denominator ? numbers.nextReal() : std::nullopt;
  if (!margin) return failWithReason(reason, "Invalid print preset entry");
  // A V1 line has neither field and gets duplex 0 and one copy.
  std::int64_t duplex = 0;
  std::int64_t copies = 1;
  if (version != 1) {
    const auto readDuplex = numbers.nextInteger();
    const auto readCopies = readDuplex ? numbers.nextInteger() : std::nullopt;
    if (!readCopies) return failWithReason(reason, "Invalid duplex or copies in print preset");
    duplex = *readDuplex;
    copies = *readCopies;
  }
  // Lines before V3 carry no unit and are read as millimetres.
  std::int64_t unit = 1;
  if (version == 3) {
    const auto readUnit = numbers.nextInteger();
    if (!readUnit) return failWithReason(reason, "Invalid drawing unit in preset");
    unit = *readUnit;
  }
  // Refuses a line with more numbers than its version allows, such as a V3 line under a V1 header,
  // instead of dropping the extra values.
  if (numbers.next()) return failWithReason(reason, "Print preset trailing data");
  auto decodedName = decodeHexField(line.substr(0, nameEnd));
  auto decodedPrinter = decodeHexField(line.substr(nameEnd + 1, printerEnd - nameEnd - 1));
  // The name rules apply to the decoded bytes, so a slash written as 2F is refused too.
  if (!decodedName || !decodedPrinter || !isValidPrintPresetName(*decodedName)) {
    return failWithReason(reason, "Invalid preset name or UTF-8 payload");
  }
  // Narrowing only after the range checks, so 256 cannot pass as paper 0.
  if (!inRange(*paper, 0, 4) || !inRange(*orientation, 0, 1) || !inRange(*scaleFixed, 0, 1) ||
      !inRange(unit, 0, 4) || !inRange(duplex, 0, 2) || !inRange(copies, 1, 999)) {
    return failWithReason(reason, "Invalid or duplicate print preset");
  }
  preset->paper = static_cast<std::uint8_t>(*paper);
  preset->orientation = static_cast<std::uint8_t>(*orientation);
  preset->scaleFixed = static_cast<std::uint8_t>(*scaleFixed);
  preset->scaleDenominator = *denominator;
  preset->marginMm = *margin;
  preset->drawingUnit = static_cast<std::uint8_t>(unit);
  preset->printer = std::move(*decodedPrinter);
  preset->duplex = static_cast<std::int32_t>(duplex);
  preset->copies = static_cast<std::int32_t>(copies);
  // Covers what the integer ranges above leave open: the denominator, the margin and the length of
  // the printer name. On failure the preset is already partly filled, and parsePresetFile discards
  // it.
  if (!preset->isValid()) return failWithReason(reason, "Invalid or duplicate print preset");
  *name = std::move(*decodedName);
  return true;
}

bool parsePresetFile(std::string_view text, PrintPresetSet* presets, std::string* reason) {
  const std::size_t headerEnd = text.find('\n');
  // Without a line break the count is npos and the whole text is the header. The comparison is
  // exact, so a carriage return at the end makes the format unknown.
  const std::string_view header = text.substr(0, headerEnd);
  int version = 0;
  if (header == kHeaderV1) version = 1;
  if (header == kHeaderV2) version = 2;
  if (header == kHeaderV3) version = 3;
  if (text.empty() || version == 0) return failWithReason(reason, "Unknown print preset format");
  // npos + 1 wraps to 0 and would read the header again as a preset, hence the separate case for a
  // file with no line break.
  std::string_view rest =
      headerEnd == std::string_view::npos ? std::string_view{} : text.substr(headerEnd + 1);
  std::size_t counted = 0;
  while (!rest.empty()) {
    const std::size_t lineEnd = rest.find('\n');
    const std::string_view line = rest.substr(0, lineEnd);
    rest = lineEnd == std::string_view::npos ? std::string_view{} : rest.substr(lineEnd + 1);
    if (line.empty()) continue;
    // Blank lines are skipped before this count, and the limit stops a long file before its next
    // line is parsed.
    if (++counted > kMaxPrintPresets) return failWithReason(reason, "Too many print presets");
    std::string name;
    PrintPreset preset;
    if (!parsePresetLine(line, version, &name, &preset, reason)) return false;
    // emplace does not replace an existing entry, so a repeated name fails the whole file. Names
    // are compared decoded: 4a and 4A are the same name.
    if (!presets->emplace(std::move(name), std::move(preset)).second) {
      return failWithReason(reason, "Invalid or duplicate print preset");
    }
  }
  return true;
}

std::string presetFileText(const PrintPresetSet& presets, bool* valid) {
  std::string out(kHeaderV3);
  out += '\n';
  for (const auto& [name, preset] : presets) {
    // A caller can fill the set directly, so each entry is checked again; one bad entry yields no
    // text at all.
    if (!isValidPrintPresetName(name) || !preset.isValid()) {
      *valid = false;
      return {};
    }
    appendHexUpper(out, name);
    out += '\t';
    appendHexUpper(out, preset.printer);
    out += '\t';
    // to_string writes the code as digits; appending the 8-bit value itself would add a single raw
    // character.
    out += std::to_string(preset.paper);
    out += ' ';
    out += std::to_string(preset.orientation);
    out += ' ';
    out += std::to_string(preset.scaleFixed);
    out += ' ';
    appendReal(out, preset.scaleDenominator);
    out += ' ';
    appendReal(out, preset.marginMm);
    out += ' ';
    // The order must match parsePresetLine. The unit comes last because each version only added
    // numbers at the end of the line.
    out += std::to_string(preset.duplex);
    out += ' ';
    out += std::to_string(preset.copies);
    out += ' ';
    out += std::to_string(preset.drawingUnit);
    out += '\n';
  }
  *valid = true;
  return out;
}

}  // namespace

// Out-of-range values are refused here, whereas PlotSetup corrects them on reading. Loading,
// saving and writing all use this test, so the limits stay the same in each direction.
bool PrintPreset::isValid() const {
  return paper <= 4 && orientation <= 1 && scaleFixed <= 1 && std::isfinite(scaleDenominator) &&
         scaleDenominator > 0.0 && scaleDenominator <= 1e9 && std::isfinite(marginMm) &&
         marginMm >= 0.0 && marginMm <= 100.0 && drawingUnit <= 4 &&
         printer.size() <= kMaxPrinterNameBytes && duplex >= 0 && duplex <= 2 && copies >= 1 &&
         copies <= 999;
}

bool isValidPrintPresetName(std::string_view name) {
  if (name.empty() || name.size() > kMaxPrintPresetNameBytes) return false;
  for (const char c : name) {
    // The cast lets the bytes of non-ASCII UTF-8 characters pass; as negative chars they would
    // count as below 0x20. The length limit counts bytes, not characters.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\') return false;
  }
  return true;
}

std::filesystem::path printPresetFilePath() {
  const std::filesystem::path folder = platform::userDataFolder();
  // Reading from an empty path yields an empty set, and writePrintPresets refuses it.
  if (folder.empty()) return {};
  return folder / "print_presets.tsv";
}

bool readPrintPresets(const std::filesystem::path& path, PrintPresetSet& presets,
                      std::string* reason) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  // A file that does not exist yet is a success with no presets, which lets the first save go
  // through.
  if (error || !std::filesystem::exists(status)) {
    presets.clear();
    return succeed(reason);
  }
  std::string text;
  switch (platform::readRegularFileNoFollow(path, kMaxPrintPresetFileBytes, &text)) {
    case platform::BoundedReadResult::kRead:
      break;
    case platform::BoundedReadResult::kNotRegular:
    case platform::BoundedReadResult::kTooLarge:
      return failWithReason(reason, "Unsafe or oversized preset file");
    case platform::BoundedReadResult::kCannotOpen:
      return failWithReason(reason, "Cannot read print presets");
    case platform::BoundedReadResult::kReadFailed:
      return failWithReason(reason, "Print preset read failed");
  }
  // Parsed into a separate set, so the caller's presets stay as they were when a line is bad.
  PrintPresetSet loaded;
  if (!parsePresetFile(text, &loaded, reason)) return false;
  presets = std::move(loaded);
  return succeed(reason);
}

bool writePrintPresets(const std::filesystem::path& path, const PrintPresetSet& presets,
                       std::string* reason) {
  // The reader applies the same limit, so a written file is not refused later for its number of
  // presets.
  if (presets.size() > kMaxPrintPresets)
    return failWithReason(reason, "Print preset limit exceeded");
  // Without a data folder there is nowhere safe to keep presets; the working folder is not one.
  if (path.empty()) return failWithReason(reason, "Cannot create print preset folder");
  const std::filesystem::path folder = platform::parentFolderOf(path);
  // Tested before create_directories, so a refused destination leaves nothing behind.
  if (platform::isSymbolicLink(path) || platform::isSymbolicLink(folder)) {
    return failWithReason(reason, "Symlinked preset destination");
  }
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return failWithReason(reason, "Cannot create print preset folder");

  std::filesystem::path partial = path;
  // Appends to the file name, giving "print_presets.tsv.partial" in the same folder, so the move
  // need not cross file systems.
  partial += ".partial";
  // Created exclusively and never through a link: a second writer, or anything planted under
  // the name, makes this writer stop instead of writing through it.
  platform::FileDescriptor out(platform::createExclusiveFile(partial));
  if (!out.isOpen()) {
    // Returns ahead of the cleanup below: an existing partial file may belong to another writer
    // and must not be unlinked here.
    return failWithReason(reason, errno == EEXIST ? "Preset temporary file already exists"
                                                  : "Cannot write print presets");
  }
  bool valid = false;
  const std::string text = presetFileText(presets, &valid);
  // The steps run in this order and stop at the first failure: write, sync, close, move. The data
  // must be on disk before it takes over the real name, or a crash could leave an incomplete file
  // there.
  const char* failure = nullptr;
  if (!valid) {
    failure = "Invalid preset payload";
  } else if (!platform::writeAll(out.get(), text.data(), text.size()) ||
             !platform::syncDescriptor(out.get()) || !out.close()) {
    failure = "Preset write failed";
  } else if (!platform::moveDurably(partial, path, platform::MoveMode::kReplaceExisting)) {
    failure = "Preset publication failed";
  }
  if (failure) {
    // The partial file is removed after a failure, since the next attempt would otherwise find the
    // name taken.
    out.close();
    ::unlink(partial.c_str());
    return failWithReason(reason, failure);
  }
  return succeed(reason);
}

bool savePrintPreset(const std::filesystem::path& path, const std::string& name,
                     const PrintPreset& preset, std::string* reason) {
  if (!isValidPrintPresetName(name) || !preset.isValid()) {
    return failWithReason(reason, "Invalid print preset");
  }
  PrintPresetSet presets;
  // An existing file that cannot be read or parsed stops the save; going on would replace all its
  // presets with this one.
  if (!readPrintPresets(path, presets, reason)) return false;
  // Adds the preset, or replaces the one of that name.
  presets[name] = preset;
  return writePrintPresets(path, presets, reason);
}

bool deletePrintPreset(const std::filesystem::path& path, const std::string& name,
                       std::string* reason) {
  PrintPresetSet presets;
  if (!readPrintPresets(path, presets, reason)) return false;
  // An unknown name is an error and the file is not rewritten; a file that does not exist ends
  // here too. Deleting the last preset leaves only the header, which reads back as an empty set.
  if (presets.erase(name) == 0) return failWithReason(reason, "Print preset not found");
  return writePrintPresets(path, presets, reason);
}

}  // namespace kv
