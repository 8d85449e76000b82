// The one failure type of the tool chain's libraries: a kind, which the
// program's report names, and a message that says what is wrong and where.
// Library code throws it; each program catches it once, where it reports the
// failure in its own wording.
//
// The kinds are one enum with one table of names (kErrorKindNames): a name is
// printed as it stands ("Exception EFOpenError in module Paginor ...", or the
// viewer's "bad container"), so a name, once given, never changes.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

enum class ErrorKind : unsigned char {
  // The formatter's kinds, named as its failure report prints them.
  kException,          // a failure of no known kind (a standard exception)
  kAbort,              // a stop signal, or a chunk cancelled by another's failure
  kArgumentException,  // options that contradict each other
  kBookError,          // a book (FB2, EPUB) that cannot be read
  kConvertError,       // a value that is not a number, or out of its range
  kEncodingError,      // input that is not in the encoding given
  kFCreateError,       // an output or working file that cannot be created
  kFOpenError,         // an input or packed file that cannot be opened
  kHyphenationError,   // bad hyphenation patterns
  kOutOfMemory,
  kPackError,          // a packer that failed or wrote a wrong file
  kRangeError,         // a width, or a result, beyond the formats' bounds
  kReadError,
  kWriteError,
  // The viewer's kinds.
  kBadContainer,  // a container that breaks its format
  kCannotRead,    // a container that cannot be opened or read
};

inline constexpr std::size_t kErrorKindCount = static_cast<std::size_t>(ErrorKind::kCannotRead) + 1;

// Indexed by ErrorKind, in its order.
inline constexpr std::array<std::string_view, kErrorKindCount> kErrorKindNames = {
    "Exception",    "EAbort",     "EArgumentException", "EBookError",    "EConvertError",
    "EEncodingError",
    "EFCreateError", "EFOpenError", "EHyphenationError", "EOutOfMemory",  "EPackError",
    "ERangeError",  "EReadError", "EWriteError",        "bad container", "cannot read",
};

[[nodiscard]] constexpr std::string_view ErrorKindName(ErrorKind kind) {
  return kErrorKindNames[static_cast<std::size_t>(kind)];
}

struct Error : std::runtime_error {
  Error(ErrorKind k, const std::string& message) : std::runtime_error(message), kind(k) {}
  [[nodiscard]] std::string_view KindName() const { return ErrorKindName(kind); }
  ErrorKind kind;
};

}  // namespace platform
