// The one way the book readers fail: an Error of the kind the failure report
// names for a book that cannot be read.
#pragma once

#include <string>

namespace book {

inline constexpr const char* kBookErrorKind = "EBookError";

[[noreturn]] void FailBook(const std::string& message);

}  // namespace book
