// The built-in command tables: the runtime's commands, the window's own commands, the ribbon's
// remaining command and the alias table that every front end shares.
#pragma once

#include <span>
#include <string_view>

namespace kv {

struct CommandAlias {
  std::string_view alias;
  std::string_view command;
};

// The commands the runtime starts, in registration order; a name outside it is refused.
std::span<const std::string_view> runtimeCommandTable();
// The commands only the desktop window runs.
std::span<const std::string_view> windowCommandNames();
// The ribbon's commands that neither list above holds.
std::span<const std::string_view> ribbonCommandColumn();
// Upper-case alias and target rows, searched front to back; no alias occurs twice and none is a
// command name.
std::span<const CommandAlias> commandAliasTable();

bool isRuntimeCommand(std::string_view name);

}  // namespace kv
