// Random JSON trees for round trips, and the comparison of two trees.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "core/json/json_value.h"

namespace kv::test {

// A tree of at most `depth` levels: finite numbers (never -0), strings of valid UTF-8 with
// control bytes, quotes and backslashes, nested arrays and objects. The same seed gives the same
// tree.
JsonValue randomJsonTree(std::mt19937_64& random, int depth);

// The writer's text of the value.
std::string jsonText(const JsonValue& value);

// Same kinds, same numbers bit for bit, same strings, same members.
bool sameJsonTree(const JsonValue& a, const JsonValue& b);

}  // namespace kv::test
