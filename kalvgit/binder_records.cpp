// Writing and strictly reading binder drafts and delivery records, and CSV cells.
#include "kalvgit/binder_records.h"

#include <set>

#include "core/hash/hex.h"
#include "core/hash/sha256.h"
#include "kalvgit/internal/record_text.h"
#include "kalvgit/optional_hex.h"

namespace kv::drawing_binder {
namespace {

using kalvgit::decodeOptionalHex;
using kalvgit::encodeOptionalHex;

// The five fields go out in the order that decodeSheetTokens fills them by position. A field added
// or moved here must change there too, and it would change the text that the draft checksum and
// the delivery id are computed over.
void appendSheetLine(std::string& text, const Sheet& sheet) {
  text += "sheet ";
  text += sheet.commitId;
  for (const std::string* field :
       {&sheet.path, &sheet.layout, &sheet.sheetNumber, &sheet.title, &sheet.scale}) {
    text += ' ';
    text += encodeOptionalHex(*field);
  }
  text += '\n';
}

// The sheet of tokens "sheet", commit and five optional-hex fields, with no field checks.
std::optional<Sheet> decodeSheetTokens(const std::vector<std::string_view>& tokens) {
  // Token 0 is the keyword, token 1 the commit and tokens 2 to 6 the encoded fields, so a missing
  // or extra token refuses the line.
  if (tokens.size() != 7 || !isSha256Hex(tokens[1])) return std::nullopt;
  Sheet sheet;
  sheet.commitId = std::string(tokens[1]);
  std::string* fields[] = {&sheet.path, &sheet.layout, &sheet.sheetNumber, &sheet.title,
                           &sheet.scale};
  // Field i comes from token i + 2; for example i = 2 reads tokens[4] into sheetNumber.
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    std::optional<std::string> decoded = decodeOptionalHex(tokens[i + 2]);
    if (!decoded) return std::nullopt;
    *fields[i] = std::move(*decoded);
  }
  // The path can only be judged once decoded, since the token holds its encoded form.
  if (!kalvgit::internal::isAcceptableRecordPath(sheet.path)) return std::nullopt;
  return sheet;
}

// Limits count decoded bytes, not the longer encoded text. Only the sheet number must be
// non-empty. parseDraftText applies these limits; parseDeliveryText does not.
bool hasDraftFieldSizes(const Sheet& sheet) {
  return !sheet.sheetNumber.empty() && sheet.sheetNumber.size() <= kMaxSheetNumberBytes &&
         sheet.title.size() <= kMaxSheetTitleBytes && sheet.layout.size() <= kMaxSheetLayoutBytes &&
         sheet.scale.size() <= kMaxSheetScaleBytes;
}

}  // namespace

// parseDraftText rebuilds exactly this text, final line feed included, before it compares the
// checksum, so the checksum must be the SHA-256 of the returned string.
std::string serializeDraft(const std::vector<Sheet>& sheets) {
  std::string text = kDraftMagic;
  text += '\n';
  for (const Sheet& sheet : sheets)
    appendSheetLine(text, sheet);
  return text;
}

// The order id, revision, title, when is the one kHeaderKeys demands on reading. To get the text a
// delivery's id is hashed from, the id field must hold 64 zeros.
std::string serializeDelivery(const Delivery& delivery) {
  std::string text = kDeliveryMagic;
  text += "\nid ";
  text += delivery.id;
  text += "\nrevision ";
  text += encodeOptionalHex(delivery.revision);
  text += "\ntitle ";
  text += encodeOptionalHex(delivery.title);
  text += "\nwhen ";
  kalvgit::internal::appendDecimal(text, delivery.sealedAtMs);
  text += '\n';
  for (const Sheet& sheet : delivery.sheets)
    appendSheetLine(text, sheet);
  return text;
}

std::string csvField(std::string_view value) {
  std::string cell = "\"";
  if (!value.empty()) {
    // Only the first character decides: =1+1 becomes '=1+1, and a plain -5 gets the apostrophe as
    // well.
    const char first = value.front();
    if (first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' ||
        first == '\r')
      cell += '\'';
  }
  // Each carriage return and line feed is replaced on its own, so a CR LF pair leaves two spaces
  // and the cell stays on one line.
  for (const char c : value) {
    if (c == '"')
      cell += "\"\"";
    else if (c == '\r' || c == '\n')
      cell += ' ';
    else
      cell += c;
  }
  cell += '"';
  return cell;
}

DraftText parseDraftText(std::string_view text) {
  DraftText result;
  const std::vector<std::string_view> lines = kalvgit::internal::splitRecordLines(text);
  if (lines.empty() || lines[0] != kDraftMagic) {
    // A wrong first line is the one case told apart from damage; every later refusal returns with
    // the initial kInvalid.
    result.outcome = DraftText::Outcome::kUnsupportedFormat;
    return result;
  }
  // Collects the text the checksum covers: the header and each accepted sheet line, but not the
  // checksum line.
  std::string running = std::string(kDraftMagic) + '\n';
  std::vector<Sheet> sheets;
  std::set<std::string> paths;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string_view> tokens = kalvgit::internal::splitTokens(lines[i]);
    if (tokens.empty()) return result;
    if (tokens[0] == "checksum") {
      // The checksum line is the last: nothing, not even an empty line, may follow it.
      if (tokens.size() != 2 || tokens[1] != sha256Hex(running) || i + 1 != lines.size())
        return result;
      result.outcome = DraftText::Outcome::kSheets;
      result.sheets = std::move(sheets);
      return result;
    }
    // The count is tested before adding, so with 1023 sheets held one more passes, and with 1024
    // held the next sheet line is refused.
    if (tokens[0] != "sheet" || sheets.size() >= kMaxDraftSheets) return result;
    std::optional<Sheet> sheet = decodeSheetTokens(tokens);
    // insert reports false for a path already seen, so a drawing may appear once even if the
    // second line names another commit or layout.
    if (!sheet || !hasDraftFieldSizes(*sheet) || !paths.insert(sheet->path).second) return result;
    sheets.push_back(std::move(*sheet));
    running += lines[i];
    running += '\n';
  }
  // Reached when the lines run out without a checksum, so a draft cut off at its end is still
  // kInvalid.
  return result;
}

std::optional<Delivery> parseDeliveryText(std::string_view text, std::string_view id) {
  if (!isSha256Hex(id)) return std::nullopt;
  const std::vector<std::string_view> lines = kalvgit::internal::splitRecordLines(text);
  if (lines.empty() || lines[0] != kDeliveryMagic) return std::nullopt;
  // A record cannot contain its own hash, so the id is computed with zeros in its place. The id
  // line is written here in advance, and the real one is only compared.
  std::string canonical = std::string(kDeliveryMagic) + "\nid " + std::string(64, '0') + '\n';
  static constexpr std::string_view kHeaderKeys[] = {"id", "revision", "title", "when"};
  std::size_t nextKey = 0;
  Delivery delivery;
  delivery.id = std::string(id);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string_view> tokens = kalvgit::internal::splitTokens(lines[i]);
    if (tokens.size() < 2) return std::nullopt;
    const std::string_view key = tokens[0];
    const std::string_view value = tokens[1];
    if (nextKey < std::size(kHeaderKeys)) {
      if (key != kHeaderKeys[nextKey]) return std::nullopt;
      // Inside this switch, continue moves on to the next line of the record, while break goes on
      // to the append below it.
      switch (nextKey++) {
        case 0:
          if (value != id) return std::nullopt;
          continue;  // the canonical text holds zeros here
        case 1:
        case 2: {
          std::optional<std::string> decoded = decodeOptionalHex(value);
          if (!decoded) return std::nullopt;
          (key == "revision" ? delivery.revision : delivery.title) = std::move(*decoded);
          break;
        }
        default: {
          const std::optional<std::uint64_t> when = kalvgit::internal::parseUnsigned(value);
          if (!when) return std::nullopt;
          delivery.sealedAtMs = *when;
          break;
        }
      }
      canonical += std::string(key) + ' ' + std::string(value) + '\n';
      continue;
    }
    // Sheet lines count only after all four header keys; an earlier one fails the key comparison
    // above.
    if (key != "sheet") return std::nullopt;
    std::optional<Sheet> sheet = decodeSheetTokens(tokens);
    if (!sheet) return std::nullopt;
    delivery.sheets.push_back(std::move(*sheet));
    canonical += "sheet";
    for (std::size_t t = 1; t < tokens.size(); ++t) {
      canonical += ' ';
      canonical += tokens[t];
    }
    canonical += '\n';
  }
  // Sheets are read only after the full header, so the empty check also catches a record that ends
  // within its header. The hash then ties all the collected text to the id asked for.
  if (delivery.sheets.empty() || sha256Hex(canonical) != id) return std::nullopt;
  return delivery;
}

}  // namespace kv::drawing_binder
