// The formatter's one failure type: a kind ("EConvertError", "EFOpenError",
// ...) and a message, thrown by the passes and reported once by main.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace formatter {

struct Error : std::runtime_error {
  Error(std::string k, const std::string& message)
      : std::runtime_error(message), kind(std::move(k)) {}
  std::string kind;
};

}  // namespace formatter
