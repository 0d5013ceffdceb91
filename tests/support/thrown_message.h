// The message of the runtime error a call throws, for tables of inputs and their fixed messages.
#pragma once

#include <stdexcept>
#include <string>

namespace kv::test {

// The what() text of the runtime error `call` throws, or "<nothing thrown>".
template <typename Call>
std::string thrownMessage(Call&& call) {
  try {
    call();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "<nothing thrown>";
}

}  // namespace kv::test
