// The one failure type of the tool chain's libraries: a kind ("EFOpenError",
// "bad container", ...) that the program's report names, and a message that
// says what is wrong and where. Library code throws it; each program catches
// it once, where it reports the failure in its own wording.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace platform {

struct Error : std::runtime_error {
  Error(std::string k, const std::string& message)
      : std::runtime_error(message), kind(std::move(k)) {}
  std::string kind;
};

}  // namespace platform
