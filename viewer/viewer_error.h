// Pagiview's one failure type, thrown by the library and reported once by the
// command-line run: a kind ("bad container", "cannot read", ...) and a message
// that names what is wrong and where.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace viewer {

struct Error : std::runtime_error {
  Error(std::string k, const std::string& message)
      : std::runtime_error(message), kind(std::move(k)) {}
  std::string kind;
};

}  // namespace viewer
