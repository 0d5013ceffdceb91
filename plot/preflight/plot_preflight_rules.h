// The office rules of the plot preflight: four built-in rules and the optional rules file
// "plot_preflight_rules.json" that replaces them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "plot/preflight/plot_preflight_types.h"

namespace kv {

// Limits of the rules file and of the JSON reader that parses it.
inline constexpr std::size_t kMaxPreflightRulesFileBytes = 131072;
inline constexpr std::size_t kPreflightRulesJsonDepth = 12;
inline constexpr std::size_t kPreflightRulesJsonNodes = 5000;
inline constexpr std::size_t kMaxPreflightRules = 128;

// "plot_preflight_rules.json" in the user's data folder; empty when the system names none.
std::filesystem::path plotPreflightRulesPath();

// SECTION, PATTERN, ANNOTATION and CENTER, in that order.
std::vector<PlotPreflightRule> defaultPlotPreflightRules();

// On success the rules are replaced and reason emptied; on failure they are unchanged.
bool parsePlotPreflightRules(std::string_view text, std::vector<PlotPreflightRule>& rules,
                             std::string* reason = nullptr);

// The rules of the file at path, else the built-in ones. An empty path or a missing file gives
// the built-in rules and true; a file that cannot be used gives them and false with the reason.
bool loadPlotPreflightRules(const std::filesystem::path& path,
                            std::vector<PlotPreflightRule>& rules, std::string* reason);

}  // namespace kv
