/*
 * Builds the font collection in a fixed order: find the files, create the collection, check the
 * main family, then look up the interface family's name. Each failure after the files are found
 * goes through releaseFonts, so a failed call leaves no member filled.
 */
#include "text/fonts/font_runtime.h"

#include <algorithm>

#include "platform/log/debug_output.h"
#include "text/ascii_text.h"
#include "text/fonts/program_font_files.h"

namespace kv::ui {
namespace {

constexpr std::size_t kMaxFamilyNameBytes = 256;

// The prefix must be lower-case, because it is compared with a lower-cased file name.
bool shipsInterfaceFamily(const std::vector<std::filesystem::path>& files) {
  return std::any_of(files.begin(), files.end(), [](const std::filesystem::path& file) {
    return toLowerAscii(file.filename().string()).starts_with(uiFamilyFilePrefix);
  });
}

// Returns the first match in the collection's own spelling; only the comparison is lower-cased.
// Names above the byte limit are passed over without ending the search.
std::string findInterfaceFamily(const platform::PrivateFontCollection& collection) {
  for (const std::vector<std::string>& names : collection.familyNames()) {
    for (const std::string& name : names) {
      if (name.size() > kMaxFamilyNameBytes) continue;
      if (toLowerAscii(name).find(uiFamilyNameText) != std::string::npos) return name;
    }
  }
  return {};
}

}  // namespace

bool FontRuntime::initialize(const std::filesystem::path& programFolder) {
  // Released first, so a repeated call that fails leaves nothing from the earlier one.
  releaseFonts();
  fontFiles_ = findProgramFontFiles(programFolder);
  if (fontFiles_.empty()) return false;
  collection_ = platform::PrivateFontCollection::create(fontFiles_);
  if (!collection_) {
    releaseFonts();
    return false;
  }
  if (!collection_->hasFamily(kMainDisplayFamily)) {
    platform::writeDebugOutput(
        "[Kalvenor NativeText] bundled NanumGothic family missing from custom collection\n");
    releaseFonts();
    return false;
  }
  if (!collection_->hasFamily(kTechnicalFamily)) {
    platform::writeDebugOutput(
        "[Kalvenor NativeText] bundled OSIFont missing; technical glyph coverage reduced\n");
  }
  // The name also stays empty when a file ships but no family name matches.
  if (shipsInterfaceFamily(fontFiles_)) uiFamilyName_ = findInterfaceFamily(*collection_);
  return true;
}

void FontRuntime::releaseFonts() {
  collection_.reset();
  uiFamilyName_.clear();
  fontFiles_.clear();
}

}  // namespace kv::ui
