// Small pieces the version-store commands share.
#include "kalvgit/internal/command_text.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "core/path/utf8_path.h"

namespace kv::kalvgit::internal {

std::filesystem::path projectSibling(const std::filesystem::path& root, std::string_view suffix) {
  std::filesystem::path folder = root.lexically_normal();
  // A trailing slash survives normalisation and leaves an empty file name, so one step up is
  // needed: "/work/plan/" becomes "/work/plan", and with the suffix "-x" the result is
  // "/work/plan-x".
  if (!folder.has_filename()) folder = folder.parent_path();
  std::string name = folder.filename().native();
  name += suffix;
  return folder.parent_path() / name;
}

// These two exception types become an absent value; any other exception, such as a failed
// allocation, passes on to the caller.
std::optional<std::filesystem::path> typedPath(std::string_view text) {
  try {
    return utf8ToPath(text);
  } catch (const std::system_error&) {
    return std::nullopt;
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

// Length is not tested, so a caller that needs a full digest must check it separately.
bool isLowerHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool isAnyCaseHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

bool isHeadWord(std::string_view word) {
  return word == "HEAD" || word == "head";
}

}  // namespace kv::kalvgit::internal
