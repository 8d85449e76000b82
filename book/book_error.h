// The one way the book readers fail: an Error of the kind the failure report
// names for a book that cannot be read, as a type of its own, so that the
// run can add the file's name to the message without looking at the kind.
#pragma once

#include <string>

#include "platform/error.h"

namespace book {

struct BookError : platform::Error {
  explicit BookError(const std::string& message)
      : platform::Error(platform::ErrorKind::kBookError, message) {}
};

[[noreturn]] void FailBook(const std::string& message);

}  // namespace book
