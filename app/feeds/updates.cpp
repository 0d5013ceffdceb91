// Release version texts and the update manifest's reader.
#include "app/feeds/updates.h"

#include "app/feeds/safe_display_text.h"
#include "core/json/json_reader.h"
#include "core/json/json_value.h"

namespace kv::ui_common::updates {
namespace {

// Accepts or refuses a manifest as a whole. parseManifest bounds the body's size, parses it as
// JSON under depth and node limits, and then checks the members it needs, passing the version text
// to parseVersion, which cuts it at the dots for parseComponent. Values gather in locals and reach
// the caller's object only after the last check.
constexpr std::uint64_t kManifestDepthLimit = 6;
constexpr std::uint64_t kManifestNodeLimit = 80;
constexpr std::size_t kDigestDigits = 64;

// One component: digits only, no leading zero but a lone 0, at most 65535.
bool parseComponent(std::string_view text, std::uint32_t& value) {
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return false;
  std::uint32_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<std::uint32_t>(c - '0');
    // Checked after each digit, so number never exceeds 65535 * 10 + 9 = 655359 and cannot wrap,
    // however long the text.
    if (number > kMaxVersionComponent) return false;
  }
  value = number;
  return true;
}

// Null when the member is missing or not a string. The pointer refers into root, so it lasts only
// as long as root does.
const std::string* stringMember(const JsonValue& root, std::string_view key) {
  const JsonValue* value = JsonValue::find(&root, key);
  if (!value || value->kind() != JsonValue::kString) return nullptr;
  return &std::get<std::string>(value->data);
}

bool isLowerHexDigest(std::string_view text) {
  if (text.size() != kDigestDigits) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

bool parseVersion(std::string_view text, Version& version) {
  if (text.empty() || text.size() > kMaxVersionTextBytes) return false;
  std::uint32_t parts[3] = {};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.');
    const bool last = i == 2;
    if (last != (dot == std::string_view::npos)) return false;
    // On the last pass dot is npos, so substr takes the whole rest. "1..3" yields an empty
    // component, which is refused.
    if (!parseComponent(text.substr(0, dot), parts[i])) return false;
    if (!last) text.remove_prefix(dot + 1);
  }
  version = {parts[0], parts[1], parts[2]};
  return true;
}

bool parseManifest(std::string_view body, Manifest& manifest) {
  if (body.size() > kMaxManifestBytes) return false;
  JsonReader reader;
  reader.text = body;
  reader.byteLimit = kMaxManifestBytes;
  reader.depthLimit = kManifestDepthLimit;
  reader.nodeLimit = kManifestNodeLimit;
  JsonValue root;
  if (!reader.parse(root)) return false;
  const JsonValue* schema = JsonValue::find(&root, "schema");
  // The kind is tested before std::get, which throws when the variant holds another type.
  if (!schema || schema->kind() != JsonValue::kNumber || std::get<double>(schema->data) != 1.0)
    return false;
  const std::string* channel = stringMember(root, "channel");
  const std::string* versionText = stringMember(root, "version");
  const std::string* notes = stringMember(root, "notes");
  const std::string* digest = stringMember(root, "sha256");
  // The null tests stand before the dereferences below; a channel other than "stable" refuses the
  // whole manifest.
  if (!channel || *channel != "stable" || !versionText || !notes || !digest) return false;
  Version version;
  if (!parseVersion(*versionText, version)) return false;
  if (!isSafeDisplayText(*notes, kMaxReleaseNotesBytes) || !isLowerHexDigest(*digest)) return false;
  manifest = {version, *versionText, *notes, *digest};
  return true;
}

}  // namespace kv::ui_common::updates
